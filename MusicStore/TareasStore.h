#pragma once

#include <QString>

class Store;

// Store actions that a click or a window starts and leaves to run on their own: the click does
// not wait, nothing blocks a second click, and the store outlives the widget that started them
// (these actions never throw, and each checks that the store still exists when it resumes).
void arrancarEnFondo(Store& store);
// Store::reintentar: the church again and its feed, at once, also while cut off. With avisar
// (the user asked for it), a failed reload becomes the store's error.
void refrescarEnFondo(Store& store, bool avisar = false);
void elegirIglesiaEnFondo(Store& store, const QString& iglesia);
void cerrarSesionEnFondo(Store& store);
