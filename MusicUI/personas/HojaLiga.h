#pragma once

#include <QDateTime>
#include <QDialog>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QPushButton;
class Store;

// The sheet "Invitar por liga": the church's invitation link, to copy or to send in a new
// e-mail, and a new link that ends the old one. Asks for the current link when it opens. A
// request in flight keeps "Crear liga nueva" disabled, so the link shown is always the last
// one the backend made. Opened window-modal with open(); it deletes itself once closed.
class HojaLiga : public QDialog {
    Q_OBJECT
public:
    HojaLiga(Store& store, QWidget* padre);

    const std::optional<QUrl>& liga() const { return liga_; }
    const std::optional<QDateTime>& expira() const { return expira_; }
    bool copiada() const { return copiada_; }
    bool pidiendo() const { return pidiendo_; }
    const std::optional<QString>& error() const { return error_; }

    QLabel* textoLiga() const { return textoLiga_; }
    QPushButton* botonCopiar() const { return copiar_; }
    QPushButton* botonCompartir() const { return compartir_; }
    QPushButton* botonRenovar() const { return renovar_; }
    QLabel* pie() const { return pie_; }
    QLabel* pieExpira() const { return pieExpira_; }

    // The new e-mail that carries the link: "mailto:?body=" and the link, percent-encoded.
    static QUrl correoCon(const QUrl& liga);

    QCoro::Task<> pedir(bool renovar);
    void copiar();

    QSize sizeHint() const override { return {540, 400}; }

private:
    void actualizar();

    Store& store_;
    std::optional<QUrl> liga_;
    std::optional<QDateTime> expira_;
    bool copiada_ = false;
    bool pidiendo_ = false;
    std::optional<QString> error_;
    QLabel* textoLiga_;
    QPushButton* copiar_;
    QPushButton* compartir_;
    QPushButton* renovar_;
    QLabel* pie_;
    QLabel* pieExpira_;
};
