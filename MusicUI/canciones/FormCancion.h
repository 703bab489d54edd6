#pragma once

#include "MusicCore/Cancion.h"
#include "MusicData/AsistenteCanciones.h"
#include "MusicUI/componentes/Formularios.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class CampoNumero;
class QComboBox;
class QLabel;
class QLineEdit;

class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class Store;

// What the song form edits: the working copy, the tempo text and the tags text. The form's
// fields and the Claude row both edit it; whoever changes it from outside a field says so
// with avisar(), and the fields show the new values.
class EstadoCancion : public QObject {
    Q_OBJECT
public:
    Cancion c;
    QString bpm;
    QString etiquetas;

    void avisar() { emit cambiado(); }

signals:
    void cambiado();
};

// The row of the song form that completes a song with the church's Claude assistant: the
// button, a spinner, "Deshacer" and the notice; or the hint to switch the assistant on. Absent
// on the demo church.
class FilaClaudeCancion : public QWidget {
    Q_OBJECT
public:
    FilaClaudeCancion(Store& store, EstadoCancion& estado, QWidget* padre = nullptr);

    // Merges a proposal into the song, the tempo text and the tags text: title, artist, time
    // signature and lyrics when the proposal has them; key, genre, notes and links only where
    // the song has none; tempo and tags only where their texts are blank.
    static void aplicar(const PropuestaCancion& propuesta, Cancion& c, QString& bpm,
                        QString& etiquetas);

    // Asks Claude for the song in the form; nothing while a request runs.
    void completar();
    // Puts back what the last completion changed.
    void deshacer();

    bool trabajando() const { return trabajando_; }
    const std::optional<QString>& aviso() const { return aviso_; }
    const std::optional<QString>& error() const { return error_; }
    bool puedeDeshacer() const { return anterior_.has_value(); }

protected:
    void showEvent(QShowEvent* evento) override;

private:
    struct Anterior {
        Cancion c;
        QString bpm;
        QString etiquetas;
    };
    void mostrar();

    Store& store_;
    EstadoCancion& estado_;
    bool trabajando_ = false;
    std::optional<QString> aviso_;
    std::optional<QString> error_;
    std::optional<Anterior> anterior_;
    QWidget* activo_;
    QPushButton* boton_;
    QProgressBar* giro_;
    QPushButton* deshacer_;
    QLabel* nota_;
    QLabel* sinClave_;
    QWidget* filaSinClave_ = nullptr;
    QLabel* error_etiqueta_;
};

// The sheet that creates or edits a song on a working copy; nothing reaches the store until
// "Crear"/"Guardar" (or "Quitar" of an existing song, for leaders and above).
class FormCancion : public HojaFormulario {
    Q_OBJECT
public:
    FormCancion(Store& store, const Cancion& cancion, bool nueva,
                std::function<void(const Cancion&)> alCrear, QWidget* padre);

    const Cancion& cancion() const { return estado_->c; }
    EstadoCancion& estado() const { return *estado_; }
    bool nueva() const { return nueva_; }
    FilaClaudeCancion* filaClaude() const { return claude_; }
    QMessageBox* preguntaArchivar() const { return pregunta_; }

    // The rules of the form, free of widgets.
    // A tempo text: blank is none; else a base-10 whole number with an optional sign, in the
    // 64-bit range; anything else is none too.
    static std::optional<qint64> leerBpm(const QString& texto);
    // Tags split at ",", trimmed, empty ones dropped; order and repeats kept.
    static QStringList leerEtiquetas(const QString& texto);
    // Whether the song may be saved: a title that is more than spaces and tabs.
    static bool tituloValido(const Cancion& cancion);
    // The song the save stores: trimmed title and artist, the tempo and tags read from text.
    static Cancion aGuardar(Cancion c, const QString& bpm, const QString& etiquetas);

    // Asks before archiving (existing songs, leaders and above).
    void preguntarArchivar();

private:
    void mostrarEstado();
    void llenarTonos();
    void llenarCompases();
    void llenarGeneros();
    void guardar();

    Store& store_;
    bool nueva_;
    std::function<void(const Cancion&)> alCrear_;
    EstadoCancion* estado_;
    CampoTexto* titulo_;
    CampoTexto* artista_;
    FilaClaudeCancion* claude_ = nullptr;
    QComboBox* tono_;
    CampoNumero* bpm_;
    QComboBox* compas_;
    QComboBox* genero_;
    QLineEdit* otroGenero_;
    QPushButton* usar_;
    CampoTexto* etiquetas_;
    QPlainTextEdit* letra_;
    CampoTexto* youtube_;
    CampoTexto* spotify_;
    QPlainTextEdit* notas_;
    // The texts the editors last showed or gave.
    QString letraVista_;
    QString notasVista_;
    QPointer<QMessageBox> pregunta_;
};
