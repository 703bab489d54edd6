#include "VendedorIA.h"

#include "Local.h"

#include <QJsonArray>
#include <QJsonDocument>

QJsonObject propuestaDeEjemplo() {
    return QJsonObject{{"encontrada", true},
                       {"titulo", "Sublime gracia"},
                       {"artista", "John Newton"},
                       {"tono", "G"},
                       {"bpm", 72},
                       {"compas", "3/4"},
                       {"genero", "Himno"},
                       {"etiquetas", QJsonArray{"clásico"}},
                       {"letra", "G\nSublime gracia"},
                       {"notas", ""},
                       {"youtube_url", ""},
                       {"spotify_url", ""}};
}

std::unique_ptr<ServidorGuionado> vendedorIA(const QJsonObject& propuesta) {
    const QUrl url(Local::get().ajustes.value(QStringLiteral("VELKARO_AI_URL")));
    if (!url.isValid() || url.host() != QLatin1String("127.0.0.1")) return nullptr;
    auto vendedor = std::make_unique<ServidorGuionado>(quint16(url.port()));
    if (!vendedor->escuchando()) return nullptr;
    using Guion = ServidorGuionado::Guion;
    vendedor->guion(QStringLiteral("models"), Guion::respuesta(200, R"({"data":[]})"));
    const QString texto = QString::fromUtf8(QJsonDocument(propuesta).toJson());
    const QJsonObject mensaje{
        {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", texto}}}}};
    vendedor->guion(QStringLiteral("messages"),
                    Guion::respuesta(200, QJsonDocument(mensaje).toJson()));
    return vendedor;
}
