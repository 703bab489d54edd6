#pragma once

class QCoreApplication;
class QWidget;

// Where the keyboard focus goes when what held it goes away, the same on every screen.
// Installed once on the application (at start, and by the screen tests); installing it twice is
// harmless. Qt's own answer is the next Tab stop after it, which is often far away and
// unrelated: the sidebar's first row once a sheet closes, a settings check box that one Space
// turns on after a row's button went with its row.
//
// - A dialog (a sheet, an alert, a file dialog) gives the focus back to what had it when it
//   opened.
// - When that widget is gone (hidden, or rebuilt with its page), or a focused widget goes away or
//   is disabled by its own action, the focus waits on its container without a ring and, once
//   the page has settled, goes back to: the widget itself when it shows again or is enabled
//   again; else its new copy on the same page (the same class and object name, in the same
//   place among its likes); else the nearest surviving container's place to come back to (see
//   setFocoDeRegreso: a picked search result goes back to its search); else, for a toolbar
//   item gone with its page, the page shown; else the page itself,
//   with no ring on a control nobody chose, Tab going on from the page's top.
//   A page going away as a whole (another section, another screen) is left to the page shown.
// - A click on a control that takes the focus by Tab only (a tool button, a sidebar row, a
//   segment) gives it the focus, so the ring never stays on another control beside the one
//   clicked.
void instalarFocoDeVuelta(QCoreApplication* aplicacion);

// Names where the focus goes back when a widget inside `contenedor` goes away with it and
// leaves no copy (the search of a column of results).
void setFocoDeRegreso(QWidget* contenedor, QWidget* regreso);
