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
//   the page has settled, goes back to, nearest first: the widget itself when it shows again or
//   is enabled again; else its new copy (the same class and object name, in the same place
//   among its likes) in the new copy of its named containers; else a surviving container's
//   place to come back to (see setFocoDeRegreso: a picked search result goes back to its
//   search); else what stands in its place now, or its nearest neighbour, within that copy of
//   its containers, then on the page (a chip that took the place of an empty role's button,
//   the next card of a list). A control one key changes (a check box) never stands in, nor one
//   that acts at one key (setActuaConUnaTecla): the focus goes to the card or row itself, or
//   the next stop that does not act.
// - A page going away as a whole with the focus (another section, a page left, the page a
//   sheet's action opened), a toolbar item gone with its page, or a page opened while no
//   control holds the focus (at start, after signing in): the focus goes to the page shown, at
//   its place: what it had last (its nearest neighbour where that acts at one key), else the
//   stop it names (setPrimeraParada), else its first stop in reading order that does not act
//   at one key. A page opened while the user is elsewhere (moving in the sidebar) leaves the
//   focus there.
// - A control that acts at one key, given the focus by code rather than by the user's Tab,
//   click or shortcut (Qt's first stop of a page switched in), hands it on to its nearest stop
//   that does not act; the control the user had before a sheet or menu opened is given back as
//   it is.
// - A sheet or alert that closes while it is the active window, or goes with the page it sat
//   on, hands the activation back to the window under it, where the focus goes back as above.
// - Wherever the focus is put back, and in a sheet or alert that opens (however it was opened:
//   a button, a menu's entry), its ring shows, without a first Tab.
// - A focus that moves is kept in view (its page scrolls to it); one that only comes back with
//   its window or as a menu closes leaves the page where the user scrolled it meanwhile.
// - Down and Up that the focused control leaves to its page (a list's row) go to the next stop
//   below or above it, one row a press; where none is near, the page scrolls.
// - A click on a control that takes the focus by Tab only (a tool button, a sidebar row, a
//   segment) gives it the focus, so the ring never stays on another control beside the one
//   clicked.
void instalarFocoDeVuelta(QCoreApplication* aplicacion);

// Names where the focus goes back when a widget inside `contenedor` goes away with it and
// leaves no copy (the search of a column of results).
void setFocoDeRegreso(QWidget* contenedor, QWidget* regreso);

// Names where a page's focus starts when it is not its first stop in reading order (its search,
// lent to the navigation bar).
void setPrimeraParada(QWidget* pagina, QWidget* parada);

// Names a control that acts for the user at one key with no question: an assignment's
// "Confirmar" and "No puedo", a request's "Aprobar" and "Rechazar", an assignment's remove
// mark, the arrows to another date. Focus that moves by itself (after a close, an answer, a
// rebuild, a new page) never lands there, though the user may Tab to it.
void setActuaConUnaTecla(QWidget* control);

// Takes the focus to the page shown in `ventana`, at its place, once it has settled: the
// section shortcuts, so that the focus goes with the section.
void enfocarPaginaMostrada(QWidget* ventana);
