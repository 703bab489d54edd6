#pragma once

class QCoreApplication;

// On a desktop the mouse wheel over a value field that does not have the keyboard focus scrolls
// the page under it; only the focused field takes the wheel. Installed once on the application
// (at start, and by the screen tests), it covers every date, time, number and choice field: a
// wheel event over one of them without focus goes on to its parent, so the surrounding scroll
// area scrolls, and the wheel never gives such a field the focus. Installing it twice is harmless.
void instalarRuedaConFoco(QCoreApplication* aplicacion);
