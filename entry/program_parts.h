#pragma once
// What the layers above app/ add to the program, handed down to app/ by the
// program's entry at start-up: app/ owns the seams (app/initializer.h,
// app/program.h), this folder fills them in. entry/ is the composition root:
// the one folder that may include gui/ and exchange/ beside everything below.

#include "app/program.h"

namespace zolvan::entry {

// Puts the user interface's start-up module (the additional actions) after
// the standard modules of app/. Called before the initializer is first used.
void InstallStartupModules();

// The web front end of "-serve" (gui/web).
app::WebFrontEnd MakeWebFrontEnd();

}  // namespace zolvan::entry
