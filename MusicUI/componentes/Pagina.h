#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

// What every page shown in a section's navigation stack offers the window: its navigation
// title and its toolbar items. The window shows the top page's title and items, and asks again
// when the page emits barraCambiada(). The items stay the page's own widgets: the window only
// borrows them while the page is on top.
class Pagina : public QWidget {
    Q_OBJECT
public:
    explicit Pagina(QWidget* padre = nullptr);

    virtual QString titulo() const = 0;
    virtual QList<QWidget*> barra() { return {}; }

signals:
    // The title or the toolbar items changed.
    void barraCambiada();
};

// A toolbar item of a page: a flat button with the symbol's icon beside its text, the tooltip
// `ayuda` when given, hidden until the window shows it while the page is on top.
QToolButton* botonBarra(const QString& simbolo, const QString& texto, const QString& ayuda,
                        const QString& nombre, QWidget* padre);

// A toolbar search field, with a clear button, wide enough for its whole hint `indicacion`
// beside that button; hidden like the buttons.
QLineEdit* busquedaBarra(const QString& indicacion, const QString& nombre, QWidget* padre);

// A page that shows only its title, large at the top; stands in for screens still to come and
// is the empty page of a target whose record is gone.
class PaginaVacia : public Pagina {
    Q_OBJECT
public:
    explicit PaginaVacia(const QString& titulo, QWidget* padre = nullptr);

    QString titulo() const override { return titulo_; }
    void setTitulo(const QString& titulo);

private:
    QString titulo_;
    QLabel* etiqueta_;
};
