#pragma once

class QLineEdit;
class QWidget;

// The keyboard road of a search field over the column of results it filters, in every sheet
// that searches and then picks (a song, a person). `resultados` holds the result rows as its
// direct children (rows that act on Space, such as FilaPulsable or FilaEleccion); the sheet may
// rebuild them at every keystroke.
//
// - Down, or Tab, from the search reaches the first result; Down and Up move among the results,
//   Up from the first goes back to the search; Tab from the last goes on to what follows.
// - Return on a result picks it, as a click does.
// - When a picked row goes away, the focus comes back to the search (see setFocoDeRegreso).
// The link lives as long as `resultados`.
void enlazarResultados(QLineEdit* buscar, QWidget* resultados);
