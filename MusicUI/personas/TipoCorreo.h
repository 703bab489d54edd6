#pragma once

#include <QString>

// The kind of a sent e-mail as the log stores it ("asignacion", "anuncio:…") turned into its
// label and symbol. The key is the first non-empty piece between ":"s (the whole text when there
// is none) and matches case-sensitively; an unknown key shows the whole text, capitalised.
namespace TipoCorreo {

QString clave(const QString& tipo);
QString nombre(const QString& tipo);
QString icono(const QString& tipo);

// Each word begins with a capital and goes on in lower case. Only white space separates words,
// so punctuation does not start one: "aviso:especial" → "Aviso:especial", "pago anual" →
// "Pago Anual".
QString capitalizar(const QString& texto);

} // namespace TipoCorreo
