#pragma once

#include <chrono>

class QCoreApplication;

// How the keyboard works a focused button, the same on every screen. Installed once on the
// application (at start, and by the screen tests); installing it twice is harmless.
//
// - Return and Enter press the focused push or tool button, as Space does (Qt leaves them to a
//   dialog's default button, or to nothing outside a dialog). A button with a menu opens it.
//   Check boxes and radio buttons keep Return for their dialog.
// - A menu opened from the keyboard (Return, Enter or Space on a button, the Menu key) has its
//   first entry highlighted, so the arrows and Return go on from there.
// - Typing is never a press: a Space that comes within kEscribiendo of a letter typed while the
//   same button had the focus is part of a word being typed ("Culto de Navidad" typed over a
//   focused "+"), and is dropped. A Space after a pause, or after a Tab, presses as always.
void instalarTeclasEnBotones(QCoreApplication* aplicacion);

inline constexpr std::chrono::milliseconds kEscribiendo{1000};
