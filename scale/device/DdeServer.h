// The DDE server conversation and item that the scale module offers: Linux has no DDE, so they live in
// the process and only hold their names and text for whatever part of the program asks.
#pragma once

#include <QObject>
#include <QString>

namespace kestrelon {

// A conversation's name is the topic a client would open; any text is accepted as a name.
class DdeServerConv : public QObject {
    Q_OBJECT

public:
    explicit DdeServerConv(QObject* parent = nullptr) : QObject(parent) {}

    QString Name() const { return name_; }
    void SetName(const QString& name) { name_ = name; }

private:
    QString name_;
};

// One item of a conversation, with the text a client would read.
class DdeServerItem : public QObject {
    Q_OBJECT

public:
    explicit DdeServerItem(QObject* parent = nullptr) : QObject(parent) {}

    QString Name() const { return name_; }
    void SetName(const QString& name) { name_ = name; }
    QString Text() const { return text_; }
    void SetText(const QString& text) { text_ = text; }
    DdeServerConv* ServerConv() const { return serverConv_; }
    void SetServerConv(DdeServerConv* conversation) { serverConv_ = conversation; }

private:
    QString name_;
    QString text_;
    DdeServerConv* serverConv_ = nullptr;
};

}  // namespace kestrelon
