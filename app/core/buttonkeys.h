#pragma once

// Enter and Return press a focused button as Space does, for every button of the interface:
// Qt Quick's buttons hear only Space. Checkable ones (check boxes, switches) keep Enter for
// the form around them. Installed once on the application; more calls change nothing.
void installButtonKeys();
