#pragma once

#include "MusicCore/Cancion.h"
#include "MusicUI/canciones/FormCancion.h"
#include "MusicUI/componentes/Pagina.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QTableView;
class QToolButton;
class Store;

// The library's columns, in table order.
enum class ColumnaBiblioteca { titulo, artista, tono, bpm, genero, etiquetas };

// One sort key: a sortable column and its direction.
struct OrdenBiblioteca {
    ColumnaBiblioteca columna = ColumnaBiblioteca::titulo;
    bool ascendente = true;
    friend bool operator==(const OrdenBiblioteca&, const OrdenBiblioteca&) = default;
};

// A text reduced for searching: decomposed, without combining marks, case-folded.
QString plegarBusqueda(const QString& texto);

// The library's rows: the songs of that genre (exact; all without one) whose title, artist or
// tags contain the search (accents and case ignored; an empty search keeps all), sorted
// stably by the keys in turn (localized, numeric order).
QList<Cancion> filasBiblioteca(const QList<Cancion>& canciones,
                               const std::optional<QString>& genero, const QString& busqueda,
                               const QList<OrdenBiblioteca>& orden);

// A header click on the sort keys: that column first, ascending; reversed when it was first
// already. Columns that do not sort leave the keys alone.
QList<OrdenBiblioteca> ordenTrasClic(QList<OrdenBiblioteca> orden, ColumnaBiblioteca columna);

// The table's model: the rows it is given, one song each.
class ModeloBiblioteca : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setFilas(QList<Cancion> filas);
    const QList<Cancion>& filas() const { return filas_; }

    int rowCount(const QModelIndex& padre = {}) const override;
    int columnCount(const QModelIndex& padre = {}) const override;
    QVariant data(const QModelIndex& indice, int rol) const override;
    QVariant headerData(int seccion, Qt::Orientation orientacion, int rol) const override;

private:
    QList<Cancion> filas_;
};

// The root screen of the songs section: the church's songs in a searchable, genre-filtered,
// sortable table; a song opens in its sheet, and "Nueva canción" creates one.
class Biblioteca : public Pagina {
    Q_OBJECT
public:
    explicit Biblioteca(Store& store, QWidget* padre = nullptr);
    ~Biblioteca() override;

    QString titulo() const override { return QStringLiteral("Canciones"); }
    QList<QWidget*> barra() override;

    // "N canciones".
    QString subtitulo() const;
    const QList<OrdenBiblioteca>& orden() const { return orden_; }
    ModeloBiblioteca* modelo() const { return modelo_; }
    QTableView* tabla() const { return tabla_; }

    // Opens one of the selected songs (the current one when it is selected).
    void abrirSeleccion();
    // The new-song sheet; nothing while one is open.
    void nuevaCancion();
    FormCancion* hojaNueva() const { return nueva_; }

protected:
    void showEvent(QShowEvent* evento) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void repartirColumnas();
    void actualizar();
    void llenarGeneros();
    void ordenarPor(int columna);

    Store& store_;
    std::optional<QString> genero_;
    QList<OrdenBiblioteca> orden_{OrdenBiblioteca{}};
    ModeloBiblioteca* modelo_;
    QTableView* tabla_;
    QLabel* subtitulo_;
    QLineEdit* busqueda_;
    QComboBox* generos_;
    QToolButton* nuevo_;
    QPointer<FormCancion> nueva_;
};
