#pragma once

#include <QIcon>

// The application's window icon, in the sizes the build drew into the resources. Each size is
// read only when the platform first asks for it: under X11 that is when a window gets the icon;
// an offscreen session never reads them.
QIcon iconoVentana();
