// The demo church: made-up people, teams, songs (original texts written for the demo), events,
// order of service, assignments and announcements, dated relative to a given day.

#include "MusicCore/Calendario.h"
#include "MusicCore/DatosIglesia.h"

namespace {

const QString kIglesia = QStringLiteral("ig-luz");

Miembro m(const QString& id, const QString& nombreCompleto, RolApp rol) {
    const QString correo =
        nombreCompleto.toLower().split(QChar(u' '), Qt::SkipEmptyParts).join(QLatin1Char('.')) +
        QStringLiteral("@demo.example");
    Miembro miembro(id, kIglesia, nombreCompleto, correo, rol);
    miembro.perfilID = QStringLiteral("p-") + id;
    return miembro;
}

const QString kLetraFidelidad = QStringLiteral("[Verso]\n"
                                               "D                 G\n"
                                               "Antes que el sol despierte\n"
                                               "Bm               E7\n"
                                               "ya tu bondad me alcanz\u00F3\n"
                                               "D/F#             G\n"
                                               "cada ma\u00F1ana es nueva\n"
                                               "A7               D\n"
                                               "tu mano no me solt\u00F3\n"
                                               "\n"
                                               "[Coro]\n"
                                               "G            D/F#\n"
                                               "Fiel en la madrugada\n"
                                               "Bm              E7\n"
                                               "fiel cuando cae la luz\n"
                                               "Gm              D\n"
                                               "no se cansa tu promesa\n"
                                               "A7              D\n"
                                               "mi descanso eres t\u00FA");

const QString kLetraCamino = QStringLiteral("[Verso]\n"
                                            "G         D/F#         Em7\n"
                                            "Por la vereda de tu paz camino\n"
                                            "C2               G\n"
                                            "no hay tormenta que me aparte\n"
                                            "\n"
                                            "[Coro]\n"
                                            "Em7        C2        G     D/F#\n"
                                            "Paso a paso voy contigo");

const QString kLetraManantial = QStringLiteral("[Coro]\n"
                                               "E            C#m\n"
                                               "Corre el r\u00EDo hacia m\u00ED\n"
                                               "A           B7         E\n"
                                               "manantial de vida, quiero beber de ti");

const QString kLetraDespierta = QStringLiteral("[Intro]\n"
                                               "A  E  F#m  D\n"
                                               "\n"
                                               "[Verso]\n"
                                               "A               E\n"
                                               "Suenan las calles, se enciende el d\u00EDa\n"
                                               "F#m             D\n"
                                               "canta la tierra su melod\u00EDa");

const QString kLetraRefugio = QStringLiteral("[Verso]\n"
                                             "C           Am7         F\n"
                                             "Cuando el viento sopla fuerte\n"
                                             "G                   C\n"
                                             "t\u00FA eres mi refugio seguro");

const QString kLetraGracia = QStringLiteral("G         C         D        G\n"
                                            "Gracia sencilla que me hall\u00F3");

} // namespace

DatosIglesia DatosIglesia::ejemplo(const QDateTime& hoy, const QTimeZone& zona) {
    Iglesia iglesia(kIglesia, QStringLiteral("Iglesia Casa de Luz"));
    iglesia.codigoSolicitud = QStringLiteral("LUZ7K2");
    DatosIglesia d(iglesia, QStringLiteral("m-daniel"));

    // Calendar days in `zona`; d is 1-7 days to the next Sunday (a run on Sunday looks a week
    // ahead).
    const QDate hoyLocal = diaLocal(hoy, zona);
    const int aDomingo = 7 - hoyLocal.dayOfWeek() % 7;
    const auto dia = [&](int n, int hora) {
        return instanteLocal(hoyLocal.addDays(n), QTime(hora, 0), zona);
    };

    Miembro sofia = m(QStringLiteral("m-sofia"), QStringLiteral("Sof\u00EDa Trevi\u00F1o"),
                      RolApp::colaborador);
    sofia.fechasBloqueadas = {instanteLocal(hoyLocal.addDays(9), QTime(0, 0), zona)};
    Miembro paola =
        m(QStringLiteral("m-paola"), QStringLiteral("Paola Garza"), RolApp::colaborador);
    paola.perfilID.reset();
    paola.estado = Miembro::Estado::pendiente;
    d.miembros = {
        m(QStringLiteral("m-daniel"), QStringLiteral("Daniel Ortega"), RolApp::admin),
        m(QStringLiteral("m-lucia"), QStringLiteral("Luc\u00EDa Herrera"), RolApp::organizador),
        m(QStringLiteral("m-marcos"), QStringLiteral("Marcos Villarreal"), RolApp::lider),
        sofia,
        m(QStringLiteral("m-jorge"), QStringLiteral("Jorge Castillo"), RolApp::colaborador),
        paola,
        m(QStringLiteral("m-ruben"), QStringLiteral("Rub\u00E9n Medina"), RolApp::lider),
        m(QStringLiteral("m-elena"), QStringLiteral("Elena Cant\u00FA"), RolApp::colaborador),
        m(QStringLiteral("m-tomas"), QStringLiteral("Tom\u00E1s Rivas"), RolApp::colaborador),
    };

    const QString alabanza = QStringLiteral("e-alabanza");
    const QString produccion = QStringLiteral("e-produccion");
    const QString multimedia = QStringLiteral("e-multimedia");
    const QString bienvenida = QStringLiteral("e-bienvenida");
    d.equipos = {
        Equipo(alabanza, kIglesia, QStringLiteral("Alabanza"), QStringLiteral("#1E6BFF"),
               QStringLiteral("music.mic"),
               QStringLiteral("Voces e instrumentos que gu\u00EDan la adoraci\u00F3n.")),
        Equipo(produccion, kIglesia, QStringLiteral("Producci\u00F3n"), QStringLiteral("#AF52DE"),
               QStringLiteral("slider.horizontal.3"),
               QStringLiteral("Audio, luces y transmisi\u00F3n de cada servicio.")),
        Equipo(multimedia, kIglesia, QStringLiteral("Multimedia"), QStringLiteral("#FF9500"),
               QStringLiteral("play.rectangle"),
               QStringLiteral("Proyecci\u00F3n de letras y video.")),
        Equipo(bienvenida, kIglesia, QStringLiteral("Bienvenida"), QStringLiteral("#34C759"),
               QStringLiteral("hand.wave"),
               QStringLiteral("Recepci\u00F3n de quienes llegan y servicio de ujieres.")),
    };

    d.integrantes = {
        Integrante(alabanza, QStringLiteral("m-daniel"), true),
        Integrante(alabanza, QStringLiteral("m-lucia"), false),
        Integrante(alabanza, QStringLiteral("m-sofia"), false),
        Integrante(alabanza, QStringLiteral("m-jorge"), false),
        Integrante(alabanza, QStringLiteral("m-tomas"), false),
        Integrante(produccion, QStringLiteral("m-marcos"), true),
        Integrante(produccion, QStringLiteral("m-elena"), false),
        Integrante(multimedia, QStringLiteral("m-ruben"), true),
        Integrante(multimedia, QStringLiteral("m-paola"), false),
        Integrante(bienvenida, QStringLiteral("m-elena"), false),
    };

    d.roles = {
        RolEquipo(QStringLiteral("r-voz"), alabanza, QStringLiteral("Voz principal"), 1),
        RolEquipo(QStringLiteral("r-coros"), alabanza, QStringLiteral("Coros"), 3),
        RolEquipo(QStringLiteral("r-guitarra"), alabanza, QStringLiteral("Guitarra el\u00E9ctrica"),
                  1),
        RolEquipo(QStringLiteral("r-bajo"), alabanza, QStringLiteral("Bajo"), 1),
        RolEquipo(QStringLiteral("r-bateria"), alabanza, QStringLiteral("Bater\u00EDa"), 1),
        RolEquipo(QStringLiteral("r-teclado"), alabanza, QStringLiteral("Teclado"), 1),
        RolEquipo(QStringLiteral("r-audio"), produccion, QStringLiteral("Audio"), 1),
        RolEquipo(QStringLiteral("r-luces"), produccion, QStringLiteral("Luces"), 1),
        RolEquipo(QStringLiteral("r-letras"), multimedia,
                  QStringLiteral("Proyecci\u00F3n de letras"), 1),
    };

    d.miembroRoles = {
        {QStringLiteral("m-daniel"), {QStringLiteral("r-voz"), QStringLiteral("r-guitarra")}},
        {QStringLiteral("m-lucia"), {QStringLiteral("r-voz"), QStringLiteral("r-coros")}},
        {QStringLiteral("m-marcos"), {QStringLiteral("r-audio")}},
        {QStringLiteral("m-sofia"), {QStringLiteral("r-coros")}},
        {QStringLiteral("m-jorge"), {QStringLiteral("r-bajo")}},
        {QStringLiteral("m-paola"), {QStringLiteral("r-letras")}},
        {QStringLiteral("m-ruben"), {QStringLiteral("r-letras")}},
        {QStringLiteral("m-elena"), {QStringLiteral("r-luces")}},
        {QStringLiteral("m-tomas"), {QStringLiteral("r-bateria"), QStringLiteral("r-teclado")}},
    };

    const QString adoracion = QStringLiteral("adoraci\u00F3n");
    d.canciones = {
        Cancion(QStringLiteral("c-fidelidad"), kIglesia, QStringLiteral("Fidelidad de madrugada"),
                QStringLiteral("Coro Casa de Luz"), QStringLiteral("D"), 72,
                QStringLiteral("Adoraci\u00F3n"), kLetraFidelidad,
                {adoracion, QStringLiteral("lenta")}),
        Cancion(QStringLiteral("c-camino"), kIglesia, QStringLiteral("Camino de paz"),
                QStringLiteral("Andrea Sol\u00EDs"), QStringLiteral("G"), 70,
                QStringLiteral("Contempor\u00E1neo"), kLetraCamino, {adoracion}),
        Cancion(QStringLiteral("c-manantial"), kIglesia, QStringLiteral("Manantial de vida"),
                QStringLiteral("Voces del Norte"), QStringLiteral("E"), 68,
                QStringLiteral("Gospel"), kLetraManantial, {adoracion}),
        Cancion(QStringLiteral("c-despierta"), kIglesia, QStringLiteral("Despierta, ciudad"),
                QStringLiteral("Banda Faro"), QStringLiteral("A"), 128, QStringLiteral("Rock"),
                kLetraDespierta, {QStringLiteral("r\u00E1pida"), QStringLiteral("apertura")}),
        Cancion(QStringLiteral("c-refugio"), kIglesia, QStringLiteral("Refugio en la tormenta"),
                QStringLiteral("Andrea Sol\u00EDs"), QStringLiteral("C"), 76,
                QStringLiteral("Contempor\u00E1neo"), kLetraRefugio, {adoracion}),
        Cancion(QStringLiteral("c-gracia"), kIglesia, QStringLiteral("Gracia sencilla"),
                QStringLiteral("Himnario Casa de Luz"), QStringLiteral("G"), 66,
                QStringLiteral("Himno"), kLetraGracia, {QStringLiteral("cl\u00E1sico")}),
    };
    d.generos = {QStringLiteral("Contempor\u00E1neo"), QStringLiteral("Himno"),
                 QStringLiteral("Gospel"), QStringLiteral("Rock"), QStringLiteral("Balada")};

    const QString auditorio = QStringLiteral("Auditorio principal");
    Evento domingo(QStringLiteral("ev-domingo"), kIglesia, QStringLiteral("Servicio dominical"),
                   Evento::Tipo::servicio, dia(aDomingo, 11), dia(aDomingo, 13), auditorio,
                   Evento::Estado::publicado, Repeticion::semanal,
                   {alabanza, produccion, multimedia, bienvenida});
    domingo.descripcion = QStringLiteral(
        "Serie de predicaciones \u00ABRa\u00EDces profundas\u00BB: una fe que se sostiene y da "
        "fruto.");
    // The Thursday before the service, unless that is already past: then the one after it.
    const int aJueves = aDomingo >= 3 ? aDomingo - 3 : aDomingo + 4;
    Evento ensayo(QStringLiteral("ev-ensayo"), kIglesia, QStringLiteral("Ensayo de alabanza"),
                  Evento::Tipo::ensayo, dia(aJueves, 19), dia(aJueves, 21),
                  QStringLiteral("Sal\u00F3n de m\u00FAsica"), Evento::Estado::publicado,
                  Repeticion::semanal, {alabanza});
    ensayo.padreID = QStringLiteral("ev-domingo");
    d.eventos = {
        domingo,
        ensayo,
        Evento(QStringLiteral("ev-noche"), kIglesia, QStringLiteral("Noche de adoraci\u00F3n"),
               Evento::Tipo::especial, dia(aDomingo + 12, 20), dia(aDomingo + 12, 22), auditorio,
               Evento::Estado::borrador, Repeticion::ninguna, {alabanza, produccion}),
        Evento(QStringLiteral("ev-junta"), kIglesia, QStringLiteral("Junta de l\u00EDderes"),
               Evento::Tipo::junta, dia(aDomingo + 2, 20), std::nullopt,
               QStringLiteral("Videollamada"), Evento::Estado::publicado, Repeticion::ninguna, {}),
    };

    using T = ElementoItinerario::Tipo;
    const QString servicio = QStringLiteral("ev-domingo");
    const auto item = [&](int n, T tipo, const QString& titulo, std::optional<QString> padre,
                          std::optional<QString> cancion, const QString& tono, qint64 minutos,
                          QStringList cantantes, std::optional<QString> responsable) {
        return ElementoItinerario(QStringLiteral("i-%1").arg(n), servicio, n, tipo, titulo,
                                  std::move(padre), std::move(cancion), tono, minutos,
                                  std::move(cantantes), std::move(responsable));
    };
    const QString i1 = QStringLiteral("i-1");
    const QString i6 = QStringLiteral("i-6");
    ElementoItinerario sermon =
        item(7, T::mensaje, QStringLiteral("Ra\u00EDces que sostienen (Salmo 1:1-3)"), i6,
             std::nullopt, {}, 35, {}, QStringLiteral("m-lucia"));
    sermon.archivoNombre = QStringLiteral("Bosquejo - Ra\u00EDces que sostienen.pdf");
    sermon.archivoRuta = QStringLiteral("demo/itinerario/bosquejo.pdf");
    d.itinerario = {
        item(1, T::seccion, QStringLiteral("Alabanza y adoraci\u00F3n"), std::nullopt, std::nullopt,
             {}, 25, {}, QStringLiteral("m-daniel")),
        item(2, T::cancion, {}, i1, QStringLiteral("c-despierta"), QStringLiteral("A"), 5,
             {QStringLiteral("m-lucia")}, std::nullopt),
        item(3, T::cancion, {}, i1, QStringLiteral("c-manantial"), QStringLiteral("D"), 7,
             {QStringLiteral("m-daniel"), QStringLiteral("m-sofia")}, std::nullopt),
        item(4, T::cancion, {}, i1, QStringLiteral("c-fidelidad"), QStringLiteral("Eb"), 6,
             {QStringLiteral("m-lucia")}, std::nullopt),
        item(5, T::anuncio, QStringLiteral("Anuncios y bienvenida"), std::nullopt, std::nullopt, {},
             5, {}, QStringLiteral("m-marcos")),
        item(6, T::seccion, QStringLiteral("La Palabra"), std::nullopt, std::nullopt, {}, 40, {},
             std::nullopt),
        sermon,
        item(8, T::oracion, QStringLiteral("Oraci\u00F3n final"), i6, std::nullopt, {}, 5, {},
             std::nullopt),
        item(9, T::cancion, {}, std::nullopt, QStringLiteral("c-camino"), QStringLiteral("G"), 5,
             {QStringLiteral("m-daniel")}, std::nullopt),
    };

    using E = Asignacion::Estado;
    const auto asignacion = [&](int n, const QString& evento, const QString& miembro,
                                const QString& equipo, const QString& rol, E estado) {
        return Asignacion(QStringLiteral("a-%1").arg(n), evento, miembro, equipo, rol, estado);
    };
    d.asignaciones = {
        asignacion(1, servicio, "m-daniel", alabanza, "r-guitarra", E::pendiente),
        asignacion(2, servicio, "m-lucia", alabanza, "r-voz", E::confirmado),
        asignacion(3, servicio, "m-sofia", alabanza, "r-coros", E::confirmado),
        asignacion(4, servicio, "m-jorge", alabanza, "r-bajo", E::declinado),
        asignacion(5, servicio, "m-tomas", alabanza, "r-bateria", E::pendiente),
        asignacion(6, servicio, "m-marcos", produccion, "r-audio", E::confirmado),
        asignacion(7, servicio, "m-ruben", multimedia, "r-letras", E::confirmado),
        asignacion(8, "ev-ensayo", "m-daniel", alabanza, "r-guitarra", E::confirmado),
        asignacion(9, "ev-noche", "m-daniel", alabanza, "r-voz", E::pendiente),
    };

    // Creation times keep the clock time of `hoy`, counted back in calendar days.
    const auto diasAtras = [&](int n) { return mismaHoraEnDia(hoyLocal.addDays(-n), hoy, zona); };
    const auto anuncio = [&](int n, const QString& titulo, const QString& contenido,
                             const QString& autor, bool fijado, const QDateTime& creado,
                             bool paraAlabanza) {
        Anuncio a(QStringLiteral("an-%1").arg(n), titulo, contenido, autor, fijado, creado);
        if (paraAlabanza) {
            a.audiencia = Anuncio::Audiencia::equipo;
            a.equipoID = alabanza;
        }
        return a;
    };
    d.anuncios = {
        anuncio(
            1, QStringLiteral("Nueva serie: Ra\u00EDces profundas"),
            QStringLiteral("Este domingo comenzamos la serie \u00ABRa\u00EDces profundas\u00BB. "
                           "Cantaremos \u00ABFidelidad de madrugada\u00BB en Eb."),
            QStringLiteral("m-lucia"), true, diasAtras(2), false),
        anuncio(2, QStringLiteral("Monitores in-ear nuevos"),
                QStringLiteral("Ya llegaron los monitores in-ear. Pasa con el equipo de "
                               "producci\u00F3n por los tuyos antes del ensayo."),
                QStringLiteral("m-marcos"), false, diasAtras(5), false),
        anuncio(3, QStringLiteral("Ensayo general el s\u00E1bado"),
                QStringLiteral("Tendremos ensayo general este s\u00E1bado a las 10:00 en el "
                               "sal\u00F3n de m\u00FAsica."),
                QStringLiteral("m-daniel"), true, hoy.addSecs(-5 * 3600).toUTC(), true),
        anuncio(4, QStringLiteral("Nuevo arreglo en D"),
                QStringLiteral("Sub\u00ED al orden del servicio un arreglo nuevo en D. "
                               "Esc\u00FAchenlo antes del ensayo."),
                QStringLiteral("m-lucia"), false, diasAtras(1), true),
        anuncio(5, QStringLiteral("Rol de diciembre"),
                QStringLiteral("Estamos armando el rol de diciembre: bloqueen en su perfil los "
                               "d\u00EDas en que no puedan servir."),
                QStringLiteral("m-daniel"), false, diasAtras(4), true),
    };
    return d;
}
