// People and the church's settings on the local backend, through the screens: someone asks to
// join with the church's request code and the organizer approves them from the people list,
// so they land in the teams they asked for; the admin turns the e-mails on and adds a person
// who is invited by e-mail, which the outbox holds and the e-mail log lists; the admin sets
// the Claude key, of which only its last four characters ever come back, and which leaves no
// trace in the settings, the data folders or the program's messages.

#include "BackendLocal.h"
#include "Esperar.h"
#include "Local.h"
#include "Recorrido.h"
#include "VendedorIA.h"

#include "MusicData/Servidor.h"
#include "MusicStore/Canciones.h"
#include "MusicStore/Consultas.h"
#include "MusicStore/Equipos.h"
#include "MusicStore/Store.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Formularios.h"
#include "MusicUI/personas/AjustesClaudeIglesia.h"
#include "MusicUI/personas/AjustesIglesia.h"
#include "MusicUI/personas/FormPersona.h"
#include "MusicUI/personas/ListaPersonas.h"
#include "MusicUI/personas/RegistroCorreos.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

void escribir(QLineEdit* campo, const QString& texto) {
    campo->setText(texto);
    emit campo->textEdited(texto);
}

void sinEscrituras(Store& s) {
    QTRY_COMPARE_WITH_TIMEOUT(s.enCamino(), 0, 15000);
    asentar();
}

QStringList* mensajes = nullptr;
void guardarMensaje(QtMsgType, const QMessageLogContext&, const QString& texto) {
    if (mensajes) mensajes->append(texto);
}

} // namespace

class PruebaPersonasBackend : public QObject {
    Q_OBJECT

    BackendLocal b;
    QTemporaryDir carpeta;
    int tiendas = 0;
    BackendLocal::Cuenta ana;
    QString iglesia, equipo;

    std::unique_ptr<Store> entrar(const BackendLocal::Cuenta& cuenta) {
        return entrarEn(b, cuenta, iglesia,
                        carpeta.filePath(QStringLiteral("ajustes-%1.ini").arg(++tiendas)));
    }

private slots:
    void initTestCase() {
        QLocale::setDefault(QLocale(QStringLiteral("es_MX")));
        QStandardPaths::setTestModeEnabled(true);
        Estilo::setAnimaciones(false);
        ana = b.nuevaCuenta(QStringLiteral("Ana Admin"));
        iglesia = b.crearIglesia(ana, QStringLiteral("Iglesia de las personas"));
        auto deAna = entrar(ana);
        Equipo e = equipoNuevo(*deAna);
        e.nombre = QStringLiteral("Alabanza y Adoración Dominical");
        guardar(*deAna, e);
        sinEscrituras(*deAna);
        QVERIFY(!deAna->error());
        equipo = e.id;
    }

    void solicitudAprobadaEntraASusEquipos() {
        auto deAna = entrar(ana);
        deAna->setSeccion(Seccion::personas);
        const QString codigo = deAna->datos().iglesia.codigoSolicitud;
        QVERIFY(!codigo.isEmpty());
        ListaPersonas lista(*deAna);
        lista.resize(900, 700);
        lista.show();
        asentar();

        // Dani asks with the code; the request names the team (set as the organizer would).
        const BackendLocal::Cuenta dani = b.nuevaCuenta(QStringLiteral("Dani Pide"));
        auto deDani = b.servidor(dani);
        esperar(deDani->solicitarIngreso(codigo.toLower(), QStringLiteral("Quiero cantar")));
        const QJsonArray filas =
            b.filas(QStringLiteral("miembros"),
                    QStringLiteral("iglesia_id=eq.%1&perfil_id=eq.%2").arg(iglesia, dani.id));
        QCOMPARE(filas.size(), 1);
        const QString miembro = filas.first()[QStringLiteral("id")].toString();
        QCOMPARE(filas.first()[QStringLiteral("estado")].toString(), QStringLiteral("pendiente"));
        auto servidorAna = b.servidor(ana);
        esperar(servidorAna->actualizarMiembro(
            miembro, {{QStringLiteral("solicitud_equipos"), QJsonArray{equipo}}}));

        // The organizer's list shows it through the feed, and she approves it there.
        FilaPersona* fila = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (SeccionFormulario* s : lista.secciones())
                    if (s->objectName() == QLatin1String("pendientes"))
                        for (FilaPersona* f : lista.filas(s))
                            if (f->miembro().id == miembro &&
                                f->miembro().solicitudEquipos == QStringList{equipo})
                                fila = f;
                return fila != nullptr;
            }(),
            15000);
        QTest::mouseClick(fila->botonAprobar(), Qt::LeftButton);
        sinEscrituras(*deAna);
        QVERIFY2(!deAna->error(), qPrintable(deAna->error().value_or(QString())));
        QCOMPARE(b.fila(QStringLiteral("miembros"), miembro)[QStringLiteral("estado")].toString(),
                 QStringLiteral("activo"));
        const QJsonArray membresias = b.filas(QStringLiteral("equipo_miembros"),
                                              QStringLiteral("miembro_id=eq.%1").arg(miembro));
        QCOMPARE(membresias.size(), 1);
        QCOMPARE(membresias.first()[QStringLiteral("equipo_id")].toString(), equipo);
        QVERIFY(!membresias.first()[QStringLiteral("es_lider")].toBool());
    }

    void invitacionPorCorreoYRegistro() {
        auto deAna = entrar(ana);
        ListaPersonas lista(*deAna);
        lista.resize(900, 700);
        lista.show();
        asentar();
        AjustesIglesia* ajustes = lista.ajustes();
        QVERIFY(ajustes && ajustes->interruptor()->isEnabled());
        if (!ajustes->interruptor()->isChecked()) ajustes->interruptor()->click();
        sinEscrituras(*deAna);
        QVERIFY(b.fila(QStringLiteral("iglesias"), iglesia)[QStringLiteral("correos_activos")]
                    .toBool());

        const QString correo = correoNuevo(QStringLiteral("invitada"));
        lista.abrirNueva();
        FormPersona* form = lista.hojaPersona();
        QVERIFY(form);
        escribir(form->campoNombre()->campo(),
                 QStringLiteral("María José de la Concepción Hernández"));
        escribir(form->campoCorreo()->campo(), correo.toUpper());
        QCOMPARE(form->botonGuardar()->text(), QStringLiteral("Enviar invitación"));
        QTest::mouseClick(form->botonGuardar(), Qt::LeftButton);
        sinEscrituras(*deAna);
        QVERIFY2(!deAna->error(), qPrintable(deAna->error().value_or(QString())));
        QCOMPARE(deAna->nota(),
                 QStringLiteral("Invitación enviada a ") + correo + QLatin1Char('.'));
        const QJsonArray buzon = correosA(correo);
        QVERIFY(!buzon.isEmpty());
        QCOMPARE(buzon.first()[QStringLiteral("kind")].toString(), QStringLiteral("invitacion"));
        const QJsonArray nuevas =
            b.filas(QStringLiteral("miembros"),
                    QStringLiteral("iglesia_id=eq.%1&correo=eq.%2").arg(iglesia, correo));
        QCOMPARE(nuevas.size(), 1);

        // The log lists what the outbox holds for that address.
        ajustes->abrirRegistro();
        RegistroCorreos* registro = ajustes->registro();
        QVERIFY(registro);
        QTRY_COMPARE_WITH_TIMEOUT(registro->estado(), QStringLiteral("lista"), 15000);
        QStringList suyos;
        const ModeloCorreos* modelo = registro->modelo();
        for (int i = 0; i < modelo->rowCount(); ++i) {
            const QModelIndex ix = modelo->index(i);
            if (ix.data(ModeloCorreos::Detalle).toString().endsWith(correo))
                suyos << ix.data().toString();
        }
        QCOMPARE(suyos.size(), buzon.size());
        QVERIFY(suyos.contains(QStringLiteral("Invitación")));
        QVERIFY(entradasContienen(registro, QStringLiteral("Invitación")));
        registro->reject();
        asentar();
    }

    void laClaveDeClaudeSoloVuelveConSuFinal() {
        const auto vendedor = vendedorIA(propuestaDeEjemplo());
        QVERIFY(vendedor);
        const QString clave = QStringLiteral("sk-ant-api03-RECORRIDO-8m3Z");
        QStringList salida;
        mensajes = &salida;
        const QtMessageHandler anterior = qInstallMessageHandler(guardarMensaje);
        {
            auto deAna = entrar(ana);
            AjustesIglesia bloque(*deAna);
            bloque.show();
            asentar();
            AjustesClaudeIglesia* seccion = bloque.claude();
            QVERIFY(seccion);
            auto* campo = seccion->findChild<QLineEdit*>(QStringLiteral("clave"));
            QTest::keyClicks(campo, QStringLiteral("  ") + clave);
            QTest::mouseClick(seccion->findChild<QPushButton*>(QStringLiteral("activarClaude")),
                              Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!seccion->guardando(), 20000);
            QVERIFY2(!seccion->error(), qPrintable(seccion->error().value_or(QString())));
            QCOMPARE(campo->text(), QString());
            QVERIFY(deAna->claude() && deAna->claude()->activo());
            QCOMPARE(deAna->claude()->claveFin, clave.right(4));
            QCOMPARE(seccion->findChild<QLabel*>(QStringLiteral("claveFin"))->text(),
                     QStringLiteral("…") + clave.right(4));
            deAna->ajustes().sync();

            // Another member's fresh store reads back the same four characters, nothing more.
            auto otra = entrar(ana);
            esperar(cargarClaude(*otra));
            QVERIFY(otra->claude());
            QCOMPARE(otra->claude()->claveFin, clave.right(4));
            QVERIFY(!otra->claude()->claveFin.contains(clave.left(8)));

            esperar(b.servidor(ana)->configurarClaude(iglesia, std::nullopt));
        }
        qInstallMessageHandler(anterior);
        mensajes = nullptr;
        for (const QString& m : salida)
            QVERIFY2(!m.contains(clave.mid(7)), qPrintable(m));
        QStringList lugares{carpeta.path()};
        for (const auto lugar :
             {QStandardPaths::AppDataLocation, QStandardPaths::AppConfigLocation,
              QStandardPaths::GenericConfigLocation, QStandardPaths::CacheLocation})
            lugares << QStandardPaths::writableLocation(lugar);
        for (const QString& lugar : lugares) {
            QDirIterator it(lugar, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile archivo(it.next());
                if (archivo.open(QIODevice::ReadOnly))
                    QVERIFY2(!archivo.readAll().contains(clave.mid(7).toUtf8()),
                             qPrintable(archivo.fileName()));
            }
        }
    }

private:
    static bool entradasContienen(RegistroCorreos* registro, const QString& tipo);
};

bool PruebaPersonasBackend::entradasContienen(RegistroCorreos* registro, const QString& tipo) {
    auto* tipos = registro->tipos();
    return !tipos->isHidden() && tipos->findText(tipo) > 0;
}

QTEST_MAIN(PruebaPersonasBackend)
#include "tst_personas_backend.moc"
