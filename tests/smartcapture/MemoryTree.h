#pragma once

#include "platform/AccessibilityTree.h"

#include <QHash>

// An application's accessibility tree held in memory: nodes by number, each
// answering what it was given. A child list may name any node, an ancestor
// too, as a misbehaving application's might.
class MemoryTree final : public AccessibilityTree {
public:
    struct Node {
        std::optional<QString> role = QStringLiteral("panel");
        QString subrole;
        std::optional<QRectF> frame;
        std::optional<QRectF> header;
        std::optional<int> rows;
        std::optional<int> columns;
        bool minimised = false;
        Visibility seen;
        QList<int> children;
        bool childrenReadable = true;
        // How many questions about the children go unanswered before one is
        // answered, as of an application busy making its elements' objects.
        int childrenUnanswered = 0;
    };

    static AccessibleElement element(int node) {
        return {QStringLiteral(":1.42"), QStringLiteral("/node/%1").arg(node)};
    }

    // Adds a node and makes it the last child of parent (none: a top-level window).
    int add(Node node, std::optional<int> parent = std::nullopt) {
        nodes.append(std::move(node));
        const int number = int(nodes.size()) - 1;
        if (parent)
            nodes[*parent].children.append(number);
        else
            topLevels.append(number);
        return number;
    }

    bool isTrusted() override { return trusted; }
    void setTimeout(int milliseconds) override { timeouts.append(milliseconds); }
    // Frames are held in the application's units, as a scaled toolkit reports them.
    void setScale(double pixelsPerUnit) override { scale = pixelsPerUnit; }
    QList<AccessibleElement> windows() override {
        QList<AccessibleElement> list;
        for (int node : std::as_const(topLevels))
            list.append(element(node));
        return list;
    }
    std::optional<QString> role(const AccessibleElement& e) override { return node(e).role; }
    QString subrole(const AccessibleElement& e) override { return node(e).subrole; }
    std::optional<QRectF> frame(const AccessibleElement& e) override { return scaled(node(e).frame); }
    std::optional<bool> isMinimised(const AccessibleElement& e) override { return node(e).minimised; }
    std::optional<Visibility> visibility(const AccessibleElement& e) override { return node(e).seen; }
    std::optional<QRectF> headerFrame(const AccessibleElement& e) override { return scaled(node(e).header); }
    std::optional<int> rowCount(const AccessibleElement& e) override { return node(e).rows; }
    std::optional<int> columnCount(const AccessibleElement& e) override { return node(e).columns; }
    std::optional<int> childCount(const AccessibleElement& e) override {
        ++childCountsAsked[e.path];
        Node& asked = nodes[index(e)];
        if (asked.childrenUnanswered > 0) {
            --asked.childrenUnanswered;
            return std::nullopt;
        }
        return int(asked.children.size());
    }
    std::optional<QList<AccessibleElement>> children(const AccessibleElement& e, int count) override {
        ++childrenAsked[e.path];
        if (!node(e).childrenReadable) return std::nullopt;
        QList<AccessibleElement> list;
        for (int child : node(e).children.first(std::min<qsizetype>(count, node(e).children.size())))
            list.append(element(child));
        return list;
    }

    QList<Node> nodes;
    QList<int> topLevels;
    bool trusted = true;
    QList<int> timeouts;
    double scale = 1;
    // How often each element's children were asked for, by path.
    QHash<QString, int> childrenAsked;
    // How often each element was asked how many children it has, by path.
    QHash<QString, int> childCountsAsked;

private:
    std::optional<QRectF> scaled(const std::optional<QRectF>& units) const {
        if (!units) return std::nullopt;
        return QRectF(units->topLeft() * scale, units->size() * scale);
    }
    static int index(const AccessibleElement& e) { return e.path.section(QLatin1Char('/'), 2).toInt(); }
    const Node& node(const AccessibleElement& e) const { return nodes[index(e)]; }
};
