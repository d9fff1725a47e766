/*
 * Describes the shared tables as plain structs, one struct to a table, each with its table name
 * and its columns as members. fields() ties the members into a tuple of references, so generic
 * code can walk a row of whatever type, reading values out or writing them in. The tuple carries
 * no column names, so position alone links a member to its column, and a new member must be added
 * to fields() at the matching place as well.
 */
#pragma once

#include <QDate>
#include <QString>
#include <QTime>
#include <tuple>

// Typed rows of the shared tables. Field names and order follow the table definitions;
// fields() exposes them in that order to the generic table access.
namespace orv::db {

struct ProjectRow
{
    static constexpr const char *table = "PROJECTS";
    int Code = 0;
    QString MasterDir;
    QString Filter1, Filter2, Filter3, Filter4, Filter5;
    QString Description;
    QString Client;
    QString Originator;
    bool Comments = false;
    QString StartCom;
    QString EndCom;
    int EventLogging = 0;
    bool VControl = false;
    int Purge = 0;
    int PurgeAfter = 0;
    int PurgePeriod = 0;
    // The tuple refers to this object's members, so it must not outlive the row. Tying them as
    // writable references is also why the method is not const.
    auto fields()
    {
        return std::tie(Code, MasterDir, Filter1, Filter2, Filter3, Filter4, Filter5, Description, Client, Originator, Comments, StartCom,
                        EndCom, EventLogging, VControl, Purge, PurgeAfter, PurgePeriod);
    }
};

// The administrator's initials: the one account with the rights of user maintenance and pack.
inline QString administratorInits()
{
    return QStringLiteral("ADM");
}

struct UserRow
{
    static constexpr const char *table = "USERS";
    QString UserInits;
    QString Fullname;
    qint32 Password1 = 0;
    qint32 Password2 = 0;
    // The defaults here and below are what a newly made row holds until it is filled.
    bool MsgsEnabled = true;
    bool AutoJump = false;
    bool AutoRefresh = true;
    bool MakeReadOnly = true;
    QString Colour1, Colour2, Colour3, Colour4;
    QString BackupDest;
    int BackupComp = 9;
    bool LoggedOn = false;
    bool Refresh = false;
    QString EMailAddress;
    QString TelephoneNo;
    int ContactSystem = 1;
    bool Enabled = true;
    auto fields()
    {
        return std::tie(UserInits, Fullname, Password1, Password2, MsgsEnabled, AutoJump, AutoRefresh, MakeReadOnly, Colour1, Colour2,
                        Colour3, Colour4, BackupDest, BackupComp, LoggedOn, Refresh, EMailAddress, TelephoneNo, ContactSystem, Enabled);
    }
};

struct ActiveRow
{
    static constexpr const char *table = "ACTIVE";
    QString UserInits;
    qint32 Code = 0;
    QString LocalDir;
    auto fields() { return std::tie(UserInits, Code, LocalDir); }
};

struct FileRow
{
    static constexpr const char *table = "PRIMARY";
    qint32 ProjCode = 0;
    QString Filename;
    QString Filesize;
    QString LastEdit;
    int Status = 1;
    qint32 VersionA = 0;
    qint32 VersionB = 0;
    QString Description;
    int CatCode = 0;
    // 100 stands for version 1.00 and 125 for 1.25; whole numbers compare exactly where fractions
    // might not.
    int VerNo = 100; // hundredths
    // A default QTime or QDate is null, which differs from midnight or a real day.
    QTime CheckInTime;
    QDate CheckInDate;
    auto fields()
    {
        return std::tie(ProjCode, Filename, Filesize, LastEdit, Status, VersionA, VersionB, Description, CatCode, VerNo, CheckInTime,
                        CheckInDate);
    }
};

struct VersionRow
{
    static constexpr const char *table = "VERSIONS";
    qint32 ProjCode = 0;
    QString Filename;
    // Starts at 0, unlike FileRow's 100, so it has to be set for each version.
    int VerNo = 0; // hundredths
    qint32 Unique = 0;
    QTime CheckInTime;
    QDate CheckInDate;
    auto fields() { return std::tie(ProjCode, Filename, VerNo, Unique, CheckInTime, CheckInDate); }
};

struct CatRow
{
    static constexpr const char *table = "CAT";
    qint32 ProjCode = 0;
    QString Description;
    int CatCode = 0;
    // The description comes before the code, so the order here is not that of a key followed by
    // its text.
    auto fields() { return std::tie(ProjCode, Description, CatCode); }
};

struct EventRow
{
    static constexpr const char *table = "EVENTS";
    qint32 ProjCode = 0;
    QDate Date;
    QTime Time;
    QString User;
    qint32 Unique = 0;
    QString Desc;
    // Unique stands after the date, time and user, not next to the project code.
    auto fields() { return std::tie(ProjCode, Date, Time, User, Unique, Desc); }
};

struct RequestRow
{
    static constexpr const char *table = "REQUEST";
    QString DestUserInits;
    QDate ReqDate;
    QTime ReqTime;
    qint32 Unique = 0;
    QString FromUserInits;
    int MsgType = 0;
    QString Notes;
    auto fields() { return std::tie(DestUserInits, ReqDate, ReqTime, Unique, FromUserInits, MsgType, Notes); }
};

} // namespace orv::db
