#pragma once

#include <QTimeZone>

// A named IANA zone for tests; aborts the test when the zone is missing (install tzdata), so a
// machine without zone data fails instead of passing by accident.
QTimeZone zonaDePrueba(const char* nombre);
