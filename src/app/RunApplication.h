#pragma once

// The whole application run of main: the display check, the application
// object and the launch; returns the exit status. Test programs of our own
// run it after replacing a test hook.
int runApplication(int argc, char** argv);
