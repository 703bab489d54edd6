// The church's assistant key and e-mail log through the store, on the demo church and on the
// scripted gateway; and the one invitation body that both people roads send.

#include "StoreVivo.h"

#include "MusicData/ErrorMusic.h"
#include "MusicStore/Ajustes.h"
#include "MusicStore/Asignaciones.h"

#include <QJsonDocument>
#include <QTest>

using G = ServidorFalso::Guion;

class PruebaAjustes : public QObject {
    Q_OBJECT

private slots:
    void claveEnElGuion() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        v.cargar();
        esperar(configurarClaude(*v.store, QStringLiteral(" \tsk-ant-12345678 ")));
        esperar(configurarClaude(*v.store, std::nullopt));
        QCOMPARE(v.falso->registro(), (QStringList{"configurarClaude(ig-a, clave de 15)",
                                                   "configurarClaude(ig-a, sin clave)"}));
        // A refusal comes through as it is; nothing is reloaded.
        v.falso->guionar("configurarClaude", G{.error = ServidorFalso::fallo("Clave inválida.")});
        const auto fallo = [&]() -> QCoro::Task<QString> {
            try {
                co_await configurarClaude(*v.store, QStringLiteral("x"));
            } catch (const ErrorMusic& e) {
                co_return e.mensaje();
            }
            co_return QString();
        };
        QCOMPARE(esperar(fallo()), QStringLiteral("Clave inválida."));
        QCOMPARE(v.falso->llamadas("cargar"), QStringList{});
    }

    void correosEnElGuion() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        v.cargar();
        const QList<CorreoEnviado> lista{
            CorreoEnviado{"c1", "a@x.example", "asignacion", std::nullopt,
                          QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC)}};
        v.falso->guionar("correosEnviados", G{.valor = lista});
        QCOMPARE(esperar(correosEnviados(*v.store)), lista);
        QCOMPARE(esperar(correosEnviados(*v.store, 2)), QList<CorreoEnviado>{});
        QCOMPARE(v.falso->registro(),
                 (QStringList{"correosEnviados(ig-a, 300)", "correosEnviados(ig-a, 2)"}));
    }

    void enLaDemostracion() {
        EntornoPrueba prueba;
        Store demo(StoreVivo::iglesia("ig"), prueba.entorno());
        QCOMPARE(esperar(correosEnviados(demo)), QList<CorreoEnviado>{});
        // Caught inside a task: the demo throws before anything is awaited.
        const auto fallo = [&]() -> QCoro::Task<QString> {
            try {
                co_await configurarClaude(demo, QStringLiteral("sk-ant-x"));
            } catch (const ErrorMusic& e) {
                co_return e.mensaje();
            }
            co_return QString();
        };
        QCOMPARE(esperar(fallo()), QStringLiteral("Sin servidor (modo demostración)."));
    }

    void cuerpoDeLaInvitacion() {
        QCOMPARE(
            QJsonDocument(cuerpoInvitacion("ig", "a@x.example", "Ana & Beto", RolApp::organizador))
                .toJson(QJsonDocument::Compact),
            QByteArray(
                R"({"accion":"invitar","correo":"a@x.example","iglesia":"ig","nombre":"Ana & Beto","rol":"organizador"})"));
    }
};

QTEST_GUILESS_MAIN(PruebaAjustes)
#include "tst_ajustes.moc"
