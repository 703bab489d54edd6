#pragma once

#include <QLayout>
#include <QList>

// The item list our own layouts share: they own their items, start without margins and
// place only the items that take room (a hidden widget takes none).
class CapaDeItems : public QLayout {
    Q_OBJECT
public:
    explicit CapaDeItems(QWidget* padre = nullptr);
    ~CapaDeItems() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int indice) const override;
    QLayoutItem* takeAt(int indice) override;

protected:
    const QList<QLayoutItem*>& items() const { return items_; }
    QList<QLayoutItem*> visibles() const;

private:
    QList<QLayoutItem*> items_;
};

// Empties a layout, nested layouts too; its widgets are hidden and go with deleteLater (a
// click of one may be under way).
void vaciarCapa(QLayout* capa);
