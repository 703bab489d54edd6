#pragma once

class QAbstractItemView;

// The one rule for every table and list of the application: Tab and Shift+Tab leave the view
// for the next and previous control, as they leave any other control; the arrow keys move
// inside it. A table's default, Tab from cell to cell, traps the keyboard in a view with
// hundreds of rows. Every screen passes its item views through here when building them.
void prepararVista(QAbstractItemView* vista);
