#pragma once

// A screen reader's "Press" (and "Toggle") on a Qt Quick Controls button does nothing in
// Qt 6.4: the control never hears the action. Installed before the first window, this wires
// every button the accessibility bridge meets, so that pressing it does what a click does.
void installButtonActions();
