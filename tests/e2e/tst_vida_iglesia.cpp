// A church's life through the gateway alone, against the local backend: two people sign up,
// one builds the church and its weekly service, notices and an invitation go out by e-mail,
// the other joins and answers, the first hears of it through the realtime feed, a date is
// split off, files come and go, the song assistant answers through a stand-in vendor, the
// e-mail log tells what went out, and the second person deletes their account.

#include "Esperar.h"
#include "Local.h"
#include "Recorrido.h"
#include "VendedorIA.h"

#include "MusicCore/Calendario.h"
#include "MusicCore/Instancia.h"
#include "MusicData/ErrorMusic.h"
#include "MusicData/Servidor.h"
#include "MusicData/supabase/Errors.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

namespace {

// The subject and kind of every e-mail the address got, newest first.
QList<std::pair<QString, QString>> buzon(const QString& correo) {
    QList<std::pair<QString, QString>> correos;
    for (const QJsonValue& v : correosA(correo))
        correos.append(
            {v[QLatin1String("subject")].toString(), v[QLatin1String("kind")].toString()});
    return correos;
}

template <class T, class P> std::optional<T> buscar(const QList<T>& lista, P cumple) {
    const auto i = std::find_if(lista.begin(), lista.end(), cumple);
    if (i == lista.end()) return std::nullopt;
    return *i;
}

std::optional<Asignacion> asignacion(const DatosIglesia& datos, const QString& id) {
    return buscar(datos.asignaciones, [&](const Asignacion& a) { return a.id == id; });
}

std::optional<ElementoItinerario> elemento(const DatosIglesia& datos, const QString& id) {
    return buscar(datos.itinerario, [&](const ElementoItinerario& e) { return e.id == id; });
}

} // namespace

class PruebaVidaIglesia : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void vidaDeUnaIglesia() {
        const QTimeZone zona("America/Monterrey");
        QVERIFY(zona.isValid());

        // Two people sign up; each confirms with the code the local outbox shows.
        auto deAna = servidorLocal();
        auto deBeto = servidorLocal();
        const Usuario ana = usuarioConfirmado(*deAna, QStringLiteral("Ana"));
        const Usuario beto = usuarioConfirmado(*deBeto, QStringLiteral("Beto"));
        QCOMPARE(esperar(deAna->sesion()), std::optional<QString>(ana.id));
        QCOMPARE(esperar(deBeto->sesion()), std::optional<QString>(beto.id));

        // Ana's church, with e-mails switched on.
        const QString iglesia = esperar(deAna->crearIglesia(QStringLiteral("Iglesia del Camino")));
        QCOMPARE(esperar(deAna->misIglesias()).size(), 1);
        esperar(deAna->actualizarIglesia(iglesia, QJsonObject{{"correos_activos", true}}));
        DatosIglesia deLaIglesia = esperar(deAna->cargar(iglesia, ana.id));
        QCOMPARE(deLaIglesia.iglesia.nombre, QStringLiteral("Iglesia del Camino"));
        QCOMPARE(deLaIglesia.iglesia.zonaHoraria, QStringLiteral("America/Monterrey"));
        QVERIFY(deLaIglesia.iglesia.correosActivos);
        QCOMPARE(deLaIglesia.miembro(deLaIglesia.yo)->rol, RolApp::admin);

        // A team with a role, and Beto in it before he has joined.
        const Equipo equipo(Servidor::nuevoID(), iglesia, QStringLiteral("Alabanza"),
                            QStringLiteral("#FF8800"), QStringLiteral("guitars"), QString());
        esperar(deAna->guardar(equipo));
        const RolEquipo guitarra(Servidor::nuevoID(), equipo.id, QStringLiteral("Guitarra"), 2);
        esperar(deAna->guardar(guitarra, iglesia));
        const Miembro nuevo(Servidor::nuevoID(), iglesia, QStringLiteral("Beto"), beto.correo,
                            RolApp::colaborador);
        const QString miembroBeto = nuevo.id;
        esperar(deAna->crear(nuevo));
        esperar(deAna->agregar(Integrante(equipo.id, miembroBeto, false), iglesia));
        esperar(deAna->dar(guitarra.id, miembroBeto, iglesia));

        // A weekly service: each of its first two dates has its own order of service and
        // Beto on guitar.
        Evento serie(Servidor::nuevoID(), iglesia, QStringLiteral("Servicio dominical"),
                     Evento::Tipo::servicio, proximoDomingo(zona), std::nullopt,
                     QStringLiteral("Templo"), Evento::Estado::publicado, Repeticion::semanal,
                     {equipo.id});
        serie.fin = serie.inicio.addSecs(2 * 3600);
        esperar(deAna->guardar(serie));
        const Instancia segunda(
            serie, mismaHoraEnDia(diaLocal(serie.inicio, zona).addDays(7), serie.inicio, zona));
        const QString diaSegunda = Evento::dia(segunda.fecha, zona);
        const auto item = [&](const QString& titulo, std::optional<QDateTime> fecha) {
            ElementoItinerario e(Servidor::nuevoID(), serie.id, 1,
                                 ElementoItinerario::Tipo::cancion, titulo, std::nullopt,
                                 std::nullopt, QStringLiteral("G"), 5, {}, std::nullopt);
            e.fechaInstancia = std::move(fecha);
            return e;
        };
        const ElementoItinerario cantoPrimera = item(QStringLiteral("Sublime gracia"), {});
        ElementoItinerario cantoSegunda =
            item(QStringLiteral("Cuán grande es Él"), segunda.fechaInstancia());
        esperar(deAna->guardar(QList<ElementoItinerario>{cantoPrimera, cantoSegunda}, iglesia));
        const auto turno = [&](std::optional<QDateTime> fecha) {
            Asignacion a(Servidor::nuevoID(), serie.id, miembroBeto, equipo.id, guitarra.id,
                         Asignacion::Estado::pendiente);
            a.fechaInstancia = std::move(fecha);
            return a;
        };
        const Asignacion turnoPrimera = turno(std::nullopt);
        const Asignacion turnoSegunda = turno(segunda.fechaInstancia());
        esperar(deAna->crear(turnoPrimera, iglesia));
        esperar(deAna->crear(turnoSegunda, iglesia));
        deLaIglesia = esperar(deAna->cargar(iglesia, ana.id));
        QCOMPARE(deLaIglesia.itinerario.size(), 2);
        QCOMPARE(elemento(deLaIglesia, cantoSegunda.id)->fechaInstancia, segunda.fechaInstancia());
        QCOMPARE(deLaIglesia.asignaciones.size(), 2);

        // The notices of both dates reach Beto's address; sent once, they are not owed again.
        const QString asunto = QStringLiteral("Tienes una asignación: Servicio dominical");
        RespuestaAvisos enviados =
            esperar(deAna->avisos({{"accion", "asignaciones"}, {"evento", serie.id}, {"dia", {}}}));
        QCOMPARE(enviados.enviados, std::optional<qint64>(1));
        QCOMPARE(enviados.sinCorreo, std::optional<QStringList>(QStringList()));
        enviados = esperar(
            deAna->avisos({{"accion", "asignaciones"}, {"evento", serie.id}, {"dia", diaSegunda}}));
        QCOMPARE(enviados.enviados, std::optional<qint64>(1));
        enviados =
            esperar(deAna->avisos({{"accion", "asignaciones"}, {"evento", serie.id}, {"dia", {}}}));
        QCOMPARE(enviados.enviados, std::optional<qint64>(0));
        QCOMPARE(
            buzon(beto.correo).mid(0, 2),
            (QList<std::pair<QString, QString>>{{asunto, "asignacion"}, {asunto, "asignacion"}}));
        deLaIglesia = esperar(deAna->cargar(iglesia, ana.id));
        QVERIFY(asignacion(deLaIglesia, turnoPrimera.id)->enviada());
        QVERIFY(asignacion(deLaIglesia, turnoSegunda.id)->enviada());

        // The invitation by e-mail carries the code that joins Beto to his member row.
        const RespuestaAvisos invitacion = esperar(deAna->avisos({{"accion", "invitar"},
                                                                  {"iglesia", iglesia},
                                                                  {"correo", beto.correo},
                                                                  {"nombre", "Beto"},
                                                                  {"rol", "colaborador"}}));
        QCOMPARE(invitacion.enviado, std::optional<bool>(true));
        QVERIFY(invitacion.codigo && !invitacion.codigo->isEmpty());
        QCOMPARE(buzon(beto.correo).first().second, QStringLiteral("invitacion"));
        const QString codigo = ultimoCodigo(beto.correo);
        QCOMPARE(codigo, *invitacion.codigo);

        // Ana follows the church's changes from here on.
        int reportes = 0;
        std::unique_ptr<Suscripcion> feed =
            esperar(deAna->escuchar(iglesia, [&reportes] { ++reportes; }));
        QVERIFY(feed->activa());
        QTRY_COMPARE(reportes, 1); // the database subscription is confirmed

        // Beto joins with the code, sees the church and his Sundays, and takes the first.
        QCOMPARE(esperar(deBeto->unirse(codigo)), iglesia);
        QTRY_VERIFY(reportes > 1); // his member row took his account
        const QList<Iglesia> deBetoIglesias = esperar(deBeto->misIglesias());
        QCOMPARE(deBetoIglesias.size(), 1);
        QCOMPARE(deBetoIglesias.first().id, iglesia);
        const DatosIglesia vistaDeBeto = esperar(deBeto->cargar(iglesia, beto.id));
        QCOMPARE(vistaDeBeto.yo, miembroBeto);
        QCOMPARE(vistaDeBeto.miembro(miembroBeto)->perfilID, std::optional<QString>(beto.id));
        QCOMPARE(vistaDeBeto.eventos.size(), 1);
        QCOMPARE(vistaDeBeto.itinerario.size(), 2);
        QCOMPARE(asignacion(vistaDeBeto, turnoPrimera.id)->estado, Asignacion::Estado::pendiente);
        QTest::qWait(300); // nothing of the join still on its way
        const int antesDeResponder = reportes;
        esperar(deBeto->responder(serie.id, std::nullopt, Asignacion::Estado::confirmado,
                                  {turnoPrimera.id}));
        QTRY_VERIFY(reportes > antesDeResponder);
        deLaIglesia = esperar(deAna->cargar(iglesia, ana.id));
        QCOMPARE(asignacion(deLaIglesia, turnoPrimera.id)->estado, Asignacion::Estado::confirmado);
        QCOMPARE(asignacion(deLaIglesia, turnoSegunda.id)->estado, Asignacion::Estado::pendiente);

        // The second Sunday becomes an event of its own, an hour later, taking its order of
        // service and its assignment along.
        Evento especial(Servidor::nuevoID(), iglesia, QStringLiteral("Servicio especial"),
                        Evento::Tipo::servicio, segunda.fecha.addSecs(3600), std::nullopt,
                        serie.lugar, serie.estado, Repeticion::ninguna, serie.equipoIDs);
        esperar(deAna->separar(serie.id, diaSegunda, especial));
        deLaIglesia = esperar(deAna->cargar(iglesia, ana.id));
        const auto serieLeida =
            buscar(deLaIglesia.eventos, [&](const Evento& e) { return e.id == serie.id; });
        QCOMPARE(serieLeida->fechasOmitidas, QSet<QString>{diaSegunda});
        const auto separado =
            buscar(deLaIglesia.eventos, [&](const Evento& e) { return e.id == especial.id; });
        QVERIFY(separado);
        QCOMPARE(separado->padreID, std::optional<QString>(serie.id));
        QCOMPARE(separado->inicio, especial.inicio);
        QCOMPARE(asignacion(deLaIglesia, turnoSegunda.id)->eventoID, especial.id);
        QVERIFY(!asignacion(deLaIglesia, turnoSegunda.id)->fechaInstancia);
        cantoSegunda = *elemento(deLaIglesia, cantoSegunda.id);
        QCOMPARE(cantoSegunda.eventoID, especial.id);
        QVERIFY(!cantoSegunda.fechaInstancia);
        QCOMPARE(elemento(deLaIglesia, cantoPrimera.id)->eventoID, serie.id);

        // Beto's photo: uploaded, linked to his row, served, then removed with the link.
        const QByteArray foto("\xFF\xD8\xFF\xE0 foto de Beto \xFF\xD9", 21);
        const QString rutaFoto =
            esperar(deBeto->subirFoto(foto, iglesia, miembroBeto, std::nullopt));
        QVERIFY2(rutaFoto.startsWith(iglesia + "/fotos/" + miembroBeto + "-"),
                 qPrintable(rutaFoto));
        deLaIglesia = esperar(deAna->cargar(iglesia, ana.id));
        QCOMPARE(deLaIglesia.miembro(miembroBeto)->fotoRuta, std::optional<QString>(rutaFoto));
        const QMap<QString, QUrl> enlaces = esperar(deAna->enlaces({rutaFoto}));
        QCOMPARE(enlaces.keys(), QStringList{rutaFoto});
        QCOMPARE(pedirDirecto(enlaces.value(rutaFoto)).cuerpo, foto);
        esperar(deBeto->quitarFoto(miembroBeto, rutaFoto));
        deLaIglesia = esperar(deAna->cargar(iglesia, ana.id));
        QCOMPARE(deLaIglesia.miembro(miembroBeto)->fotoRuta, std::nullopt);
        QVERIFY(esperar(deAna->enlaces({rutaFoto})).isEmpty());

        // A score attached to the special service's song, read by Beto, then taken away.
        const QByteArray partitura("%PDF-1.4 acordes de guitarra");
        const QString rutaArchivo = esperar(
            deAna->subirArchivo(partitura, QStringLiteral("Cuán grande (guitarra).pdf"),
                                QStringLiteral("application/pdf"), iglesia, cantoSegunda.id));
        QVERIFY2(rutaArchivo.startsWith(iglesia + "/itinerario/" + cantoSegunda.id + "-"),
                 qPrintable(rutaArchivo));
        QVERIFY2(rutaArchivo.endsWith("-cuan-grande--guitarra-.pdf"), qPrintable(rutaArchivo));
        cantoSegunda.archivoNombre = QStringLiteral("Cuán grande (guitarra).pdf");
        cantoSegunda.archivoRuta = rutaArchivo;
        esperar(deAna->guardar(QList<ElementoItinerario>{cantoSegunda}, iglesia));
        const DatosIglesia conArchivo = esperar(deBeto->cargar(iglesia, beto.id));
        QCOMPARE(elemento(conArchivo, cantoSegunda.id)->archivoRuta,
                 std::optional<QString>(rutaArchivo));
        QCOMPARE(pedirDirecto(esperar(deBeto->enlaceArchivo(rutaArchivo))).cuerpo, partitura);
        cantoSegunda.archivoNombre.reset();
        cantoSegunda.archivoRuta.reset();
        esperar(deAna->guardar(QList<ElementoItinerario>{cantoSegunda}, iglesia));
        esperar(deAna->borrarArchivo(rutaArchivo));
        QCOMPARE(elemento(esperar(deAna->cargar(iglesia, ana.id)), cantoSegunda.id)->archivoRuta,
                 std::nullopt);
        QVERIFY_THROWS_EXCEPTION(supabase::StorageError,
                                 esperar(deBeto->enlaceArchivo(rutaArchivo)));

        // The song assistant, with the church's key, through the stand-in vendor.
        const auto vendedor = vendedorIA(propuestaDeEjemplo());
        QVERIFY(vendedor);
        esperar(deAna->configurarClaude(iglesia, QStringLiteral("sk-ant-camino-4321")));
        QCOMPARE(esperar(deAna->ajustesClaude(iglesia))->claveFin, QStringLiteral("4321"));
        const PropuestaCancion propuesta = esperar(deAna->completarCancion(
            iglesia, QStringLiteral("Sublime gracia"), QString(), QString()));
        QVERIFY(propuesta.encontrada);
        QCOMPARE(propuesta.artista, QStringLiteral("John Newton"));
        QCOMPARE(propuesta.bpm, std::optional<qint64>(72));
        QCOMPARE(esperar(deAna->ajustesClaude(iglesia))->usos, 1);

        // The e-mail log: the invitation and the two notices, newest first, all to Beto.
        const QList<CorreoEnviado> registro = esperar(deAna->correosEnviados(iglesia, 50));
        QStringList tipos;
        for (const CorreoEnviado& c : registro) {
            tipos.append(c.tipo);
            QCOMPARE(c.correo, beto.correo);
            QCOMPARE(c.miembroID, std::optional<QString>(miembroBeto));
        }
        QCOMPARE(tipos, (QStringList{"invitacion", "asignacion", "asignacion"}));

        // Beto leaves: his account goes, his member row stays without it, the church stays.
        const QList<IglesiaAfectada> afectadas = esperar(deBeto->antesDeEliminarCuenta());
        QCOMPARE(afectadas,
                 (QList<IglesiaAfectada>{{QStringLiteral("Iglesia del Camino"), false}}));
        esperar(deBeto->eliminarMiCuenta());
        QVERIFY(!deBeto->correo());
        QCOMPARE(esperar(deBeto->sesion()), std::nullopt);
        QCOMPARE(mensajeDe(deBeto->iniciarSesion(beto.correo, beto.contrasena)),
                 QStringLiteral("Correo o contraseña incorrectos."));
        deLaIglesia = esperar(deAna->cargar(iglesia, ana.id));
        const Miembro sinCuenta = *deLaIglesia.miembro(miembroBeto);
        QCOMPARE(sinCuenta.perfilID, std::nullopt);
        QCOMPARE(sinCuenta.estado, Miembro::Estado::inactivo);
        QCOMPARE(deLaIglesia.iglesia.id, iglesia);

        // Once Ana stops listening, no change reaches her any more.
        feed->cancelar();
        QSignalSpy terminada(feed.get(), &Suscripcion::terminada);
        QTRY_COMPARE(terminada.size(), 1);
        const int alCancelar = reportes;
        esperar(deAna->agregarGenero(QStringLiteral("Himnos"), iglesia));
        QTest::qWait(300);
        QCOMPARE(reportes, alCancelar);
    }
};

QTEST_GUILESS_MAIN(PruebaVidaIglesia)
#include "tst_vida_iglesia.moc"
