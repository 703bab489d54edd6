// The signed-in member's blocked days.

#include "MusicStore/Bloqueos.h"

#include "MusicStore/Consultas.h"
#include "MusicStore/Instancias.h"
#include "MusicStore/Store.h"

#include "MusicCore/Calendario.h"
#include "MusicData/Servidor.h"

#include <algorithm>

// Toggles and reads the blocked days of the signed-in member. The toggle changes the member inside
// the store's data first, then hands the same finished list to the server. Both functions leave
// out blocks before the start of today, but only the toggle removes them from the data.
void alternarBloqueo(Store& store, const QDateTime& fecha) {
    const QString yo = store.datos().yo;
    const QTimeZone& zona = store.zona();
    const QDateTime hoy = inicioDeHoy(store);
    const QDate dia = diaLocal(fecha, zona);
    QList<QDateTime> lista;
    bool hay = false;
    store.cambiarDatos([&](DatosIglesia& datos) {
        const auto m = std::find_if(datos.miembros.begin(), datos.miembros.end(),
                                    [&](const Miembro& x) { return x.id == yo; });
        if (m == datos.miembros.end()) return false;
        hay = true;
        lista = m->fechasBloqueadas;
        // With today 5 May and blocks on 3 and 10 May, toggling 10 May leaves none and toggling 12
        // May leaves 10 and 12 May.
        lista.removeIf([&](const QDateTime& b) { return b < hoy; });
        // Matches by local day, not by instant, so a block stored at another hour of that day is
        // still found.
        const auto mismo = std::find_if(lista.begin(), lista.end(), [&](const QDateTime& b) {
            return diaLocal(b, zona) == dia;
        });
        if (mismo != lista.end())
            lista.erase(mismo);
        else
            lista.append(instanteLocal(dia, QTime(0, 0), zona));
        std::stable_sort(lista.begin(), lista.end());
        if (m->fechasBloqueadas == lista) return false;
        m->fechasBloqueadas = lista;
        return true;
    });
    // Without a member record `lista` was never filled, and sending it would write an empty list.
    if (!hay) return;
    store.enviar([lista, yo](Servidor& s) { return s.bloquear(lista, yo); });
}

QList<QDateTime> misBloqueos(const Store& store) {
    const std::optional<Miembro> m = yo(store);
    if (!m) return {};
    const QDateTime hoy = inicioDeHoy(store);
    QList<QDateTime> lista;
    for (const QDateTime& b : m->fechasBloqueadas)
        if (b >= hoy) lista.append(b);
    std::stable_sort(lista.begin(), lista.end());
    return lista;
}
