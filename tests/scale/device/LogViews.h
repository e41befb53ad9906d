// The raw-data log on a plain memo and on a list box: the module's two kinds of log control as tests drive them.
#pragma once

#include <QListWidget>
#include <QPlainTextEdit>

#include "scale/device/ScaleModuleViews.h"

namespace kestrelon {

// A memo: a plain-text editor whose line height the owner gives, as the memo's tag.
class MemoLogView : public RawDataMemo {
public:
    MemoLogView(QPlainTextEdit& memo, int lineHeight) : memo_(memo), lineHeight_(lineHeight) {}

    int Height() const override { return memo_.height(); }
    void Clear() override { memo_.clear(); }
    int Tag() const override { return lineHeight_; }
    void SetTag(int lineHeight) { lineHeight_ = lineHeight; }
    // Lines as the text holds them: none when empty, a last line without its break counted.
    int LineCount() const override {
        const QString text = memo_.toPlainText();
        if (text.isEmpty()) return 0;
        return static_cast<int>(text.count('\n')) + (text.endsWith('\n') ? 0 : 1);
    }
    // The editor keeps lines, not line breaks: CR LF reads back as LF.
    QString Text() const override { return memo_.toPlainText(); }
    void SetText(const QString& text) override {
        QString lines = text;
        lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        memo_.setPlainText(lines);
    }

private:
    QPlainTextEdit& memo_;
    int lineHeight_;
};

// A list box whose items all have the one height the owner gives, as a fixed-height list box draws them
// (a packet's line break does not make its item taller).
class ListBoxLogView : public RawDataListBox {
public:
    ListBoxLogView(QListWidget& listBox, int itemHeight) : listBox_(listBox), itemHeight_(itemHeight) {
        listBox_.setUniformItemSizes(true);
    }

    int Height() const override { return listBox_.height(); }
    void Clear() override { listBox_.clear(); }
    int ItemHeight() const override { return itemHeight_; }
    int ItemCount() const override { return listBox_.count(); }
    QStringList Items() const override {
        QStringList items;
        for (int i = 0; i < listBox_.count(); ++i) items << listBox_.item(i)->data(Qt::UserRole).toString();
        return items;
    }
    // Shown on one line; the item keeps the packet as it came.
    void AddItem(const QString& item) override {
        auto* entry = new QListWidgetItem(QString(item).replace('\r', ' ').replace('\n', ' ').trimmed());
        entry->setData(Qt::UserRole, item);
        entry->setSizeHint(QSize(-1, itemHeight_));
        listBox_.addItem(entry);
    }

private:
    QListWidget& listBox_;
    int itemHeight_;
};

}  // namespace kestrelon
