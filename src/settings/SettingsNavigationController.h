#pragma once

#include <QSplitter>
#include <QStringList>

class QListWidget;
class QStackedWidget;

// The Settings window's content: a sidebar list of the pages beside the
// page shown. The sidebar stays between 172 and 210 points wide and cannot
// be collapsed; the selected row and the page shown always agree.
class SettingsNavigationController : public QSplitter {
public:
    // Takes the pages, one per sidebar row in the order of names().
    explicit SettingsNavigationController(const QList<QWidget*>& pages, QWidget* parent = nullptr);

    static const QStringList& names();
    static const QStringList& symbols();

    // Shows the page of that index and selects its row.
    void selectPage(int index);
    int selectedPage() const;

    QListWidget* table() const { return m_table; }
    QStackedWidget* pages() const { return m_pages; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void drawSymbols();

    QStackedWidget* m_pages;
    QListWidget* m_table;
};
