#pragma once

#include "editor/EditorChrome.h"

struct EditorControls;

// The inspector's counter and shape sections: made once, before the chrome
// places them, into controls' counterControls and shapeControls. Every
// control runs its delegate action through actions.
namespace EditorSections {

// The number field (whose label and field the controls already hold), the
// "Size" pop-up and "Restart at 1".
void buildCounter(EditorControls& controls, const EditorChrome::Actions& actions);
// "Fill", the opacity or dimming pop-up (items made by each refresh), and
// the spotlight's Border and Radius.
void buildShape(EditorControls& controls, const EditorChrome::Actions& actions);

} // namespace EditorSections
