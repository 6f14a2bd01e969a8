#pragma once

// Gives the application object its name, "Vantrel", and this build's version,
// which usage analytics and the timing log read from it.
void setApplicationIdentity();
