#pragma once

#include <QDateTime>
#include <QTimeZone>
#include <QWidget>

#include <optional>

class QLabel;

// Small views that many screens reuse. They show the values given to them and keep no state
// of their own beyond those values.

// A musical key on a light brand-coloured capsule; hidden (takes no space) when empty.
class Tono : public QWidget {
    Q_OBJECT
public:
    explicit Tono(const QString& tono = QString(), QWidget* padre = nullptr);

    QString tono() const { return tono_; }
    void setTono(const QString& tono);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* evento) override;

private:
    QFont fuente() const;
    QString tono_;
};

// A 42 × 42 date tile: the abbreviated weekday upper-cased in red over the day of the month.
class FechaMosaico : public QWidget {
    Q_OBJECT
public:
    explicit FechaMosaico(const QDateTime& fecha,
                          const QTimeZone& zona = QTimeZone::systemTimeZone(),
                          QWidget* padre = nullptr);

    void setFecha(const QDateTime& fecha);
    QString diaSemana() const; // "DOM"
    QString diaMes() const;    // "4"

protected:
    void paintEvent(QPaintEvent* evento) override;

private:
    QDateTime fecha_;
    QTimeZone zona_;
};

// A section header: the title in the title-3 font, semibold, then an optional detail in the
// secondary colour, both at the leading edge and on one baseline.
class Encabezado : public QWidget {
    Q_OBJECT
public:
    explicit Encabezado(const QString& titulo, const std::optional<QString>& detalle = std::nullopt,
                        QWidget* padre = nullptr);

    void setTitulo(const QString& titulo);
    void setDetalle(const std::optional<QString>& detalle);
    QLabel* etiquetaTitulo() const { return titulo_; }
    QLabel* etiquetaDetalle() const { return detalle_; }

protected:
    void changeEvent(QEvent* evento) override;

private:
    void ajustarLinea();
    QLabel* titulo_;
    QLabel* detalle_;
};
