#pragma once

#include <QByteArray>
#include <QNetworkReply>

// A finished reply with a fixed body, as the network stack hands it over.
class FakeReply : public QNetworkReply
{
public:
    explicit FakeReply(const QByteArray &body);

    void abort() override { }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;

private:
    QByteArray m_body;
    qint64 m_pos = 0;
};
