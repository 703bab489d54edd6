#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QButtonGroup;
class QToolButton;

// A segmented control: one checkable button per option side by side, exactly one checked.
// elegido() reports the user's choices only; setActual() from code is silent.
class Segmentado : public QWidget {
    Q_OBJECT
public:
    struct Opcion {
        QString texto;
        QString simbolo; // may be empty
    };

    // `nombre` is the control's accessible name ("Vista").
    Segmentado(const QString& nombre, const QList<Opcion>& opciones, QWidget* padre = nullptr);

    int actual() const;
    void setActual(int indice);
    QToolButton* boton(int indice) const;
    int cuantos() const { return int(botones_.size()); }

signals:
    void elegido(int indice);

private:
    QButtonGroup* grupo_;
    QList<QToolButton*> botones_;
};
