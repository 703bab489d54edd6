#include "MusicData/ErrorMusic.h"

#include "MusicData/supabase/Errors.h"

ErrorMusic::ErrorMusic(QString mensaje)
    : mensaje_(std::move(mensaje))
    , utf8_(mensaje_.toUtf8()) {}

void ErrorMusic::setMensaje(QString mensaje) {
    mensaje_ = std::move(mensaje);
    utf8_ = mensaje_.toUtf8();
}

const char* FaltaCodigo::what() const noexcept {
    return "Falta confirmar la cuenta con el código que llegó por correo.";
}

QString descripcion(const std::exception& error) {
    if (const auto* musica = dynamic_cast<const ErrorMusic*>(&error)) return musica->mensaje();
    if (const auto* cliente = dynamic_cast<const supabase::Error*>(&error))
        return cliente->description();
    return QString::fromUtf8(error.what());
}
