#pragma once

#include "MusicCore/DatosIglesia.h"

// Whether the backend took a write whose answer never came, judged from data loaded after it:
// the write changed `antes` into `despues`. It was not taken only when, for every record it
// added, changed or removed, `guardados` still hold that record exactly as it was before
// (absent, for one it added). A record the backend holds otherwise counts as taken, fields the
// backend fills itself included. A write that changed nothing counts as taken.
bool cambioGuardado(const DatosIglesia& antes, const DatosIglesia& despues,
                    const DatosIglesia& guardados);
