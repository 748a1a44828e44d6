#pragma once

#include <QString>

// What tells one story box from another at the same folder: the volume's
// device, its label, its file-system serial (UUID) where the system lists
// one, and the file-system number of its root folder. Two boxes with the same
// label, plugged in one after the other through the same device node, still
// differ in their serial; a folder whose box has been unmounted reports the
// file system of the computer's own disk.
class BoxIdentity
{
public:
    // The identity of the volume that holds the folder root; not valid when
    // no ready volume holds it.
    static BoxIdentity of(const QString &root);

    bool isValid() const { return m_valid; }
    QString device() const { return m_device; }
    QString label() const { return m_label; }
    QString serial() const { return m_serial; }
    QString mountRoot() const { return m_mountRoot; }
    // st_dev of the root folder (0 where the system has none).
    quint64 fileSystemId() const { return m_fileSystemId; }

    // Both valid and every part equal.
    bool sameBoxAs(const BoxIdentity &other) const;
    QString toString() const;

    // st_dev of the file system that holds path; 0 when it cannot be read.
    static quint64 fileSystemIdOf(const QString &path);

private:
    bool m_valid = false;
    QString m_device;
    QString m_label;
    QString m_serial;
    QString m_mountRoot;
    quint64 m_fileSystemId = 0;
};
