#pragma once

class QCoreApplication;

// A held key acts once, on the control the user pressed it on. Installed once on the
// application (at start, and by the screen tests); installing it twice is harmless.
//
// The first press of Return, Enter or Space acts; its automatic repeats (marked by Qt, or a press
// at the very instant of its own key's release, as X11 repeats) never press a button, open a row
// or a card, pick a menu's entry or a dialog's default button. Each act may move the
// focus to the next item (the next request's row, the next date's card), which the repeats would
// otherwise act on unseen. Where the key types (Space in a text field, Return in a multi-line
// one) it repeats as any letter does, and so do the arrows and every other key.
void instalarTeclaSostenida(QCoreApplication* aplicacion);
