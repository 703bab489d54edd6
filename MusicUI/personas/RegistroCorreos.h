#pragma once

#include "MusicData/CorreoEnviado.h"

#include <QAbstractListModel>
#include <QDate>
#include <QDialog>
#include <QList>
#include <QTimeZone>
#include <qcoro/qcorotask.h>

#include <optional>

class QComboBox;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class Store;

// The log's rows: a header for each day (newest day first), then that day's e-mails in the
// order loaded (newest first).
class ModeloCorreos : public QAbstractListModel {
    Q_OBJECT
public:
    enum Rol {
        EsDia = Qt::UserRole + 1, // bool: a day's header
        Detalle,                  // "Name · address", or the address alone
        Hora,                     // the time it was sent
        Simbolo,                  // the kind's symbol
    };

    ModeloCorreos(const Store& store, QObject* padre = nullptr);

    // The e-mails shown, grouped by their day in the store's zone.
    void setCorreos(const QList<CorreoEnviado>& correos);

    int rowCount(const QModelIndex& padre = QModelIndex()) const override;
    QVariant data(const QModelIndex& indice, int rol = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& indice) const override;

private:
    struct Fila {
        std::optional<QDate> dia;
        CorreoEnviado correo;
        QString dialargo;
        QString detalle;
    };
    QString detalle(const CorreoEnviado& correo) const;

    const Store& store_;
    QList<Fila> filas_;
};

// The sheet "Correos enviados": the church's newest 300 e-mails, loaded each time it opens,
// grouped by day and filtered by kind. A failed load shows its message; nothing is retried.
// Opened window-modal with open(); it deletes itself once closed.
class RegistroCorreos : public QDialog {
    Q_OBJECT
public:
    RegistroCorreos(Store& store, QWidget* padre);

    // What shows: "error", "cargando", "vacio" or "lista".
    QString estado() const;
    QComboBox* tipos() const { return tipos_; }
    ModeloCorreos* modelo() const { return modelo_; }
    QListView* lista() const { return lista_; }
    QLabel* textoError() const { return error_; }
    // The kind label chosen; empty for every kind.
    void elegirTipo(const QString& tipo);

    QSize sizeHint() const override { return {580, 640}; }

private:
    QCoro::Task<> cargar();
    void mostrar();

    Store& store_;
    std::optional<QList<CorreoEnviado>> correos_;
    std::optional<QString> fallo_;
    QString tipo_;
    QComboBox* tipos_;
    QStackedWidget* paginas_;
    QLabel* error_;
    QListView* lista_;
    ModeloCorreos* modelo_;
};
