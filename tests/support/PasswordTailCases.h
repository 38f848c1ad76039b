// Connection strings whose password, "PwHead;PwTail", is split or damaged in
// every way the parser and the connection set-up can refuse. No message,
// event line or output may hold either piece.
#pragma once

#include <string_view>

inline constexpr std::string_view kPasswordPieces[] = {"PwHead", "PwTail"};

inline constexpr std::string_view kPasswordTailCases[] = {
    // The parser.
    "Provider=PostgreSQL;Host=127.0.0.1;Port=1;Password=PwHead;PwTail",
    "Provider=PostgreSQL;Host=127.0.0.1;Port=1;Password=PwHead;PwTail=\"x",
    "Provider=PostgreSQL;Host=127.0.0.1;Port=1;Password=PwHead;PwTail=\"x\"y",
    "Provider=PostgreSQL;Host=127.0.0.1;Port=1;Password=PwHead;=PwTail",
    "Provider=PostgreSQL;Host=127.0.0.1;Port=1;Password=\"PwHead;PwTail",
    "Provider=PostgreSQL;Host=127.0.0.1;Port=1;Password='PwHead;PwTail'x",
    "Provider=SQLite;Data Source=x.db;PWD=PwHead;PwTail",
    "Provider=SQLOLEDB;Driver=NoSuchDriver;Server=x;PWD=PwHead;PwTail",
    // The keys each engine knows, and the values it checks.
    "Provider=PostgreSQL;Host=127.0.0.1;Port=1;Password=PwHead;PwTail=x",
    "Provider=SQLite;Data Source=x.db;Password=PwHead;PwTail=x",
    "Provider=PostgreSQL;Host=127.0.0.1;Password=PwHead;Port=PwTail",
    "Provider=PostgreSQL;Host=127.0.0.1;Port=1;Password=PwHead;sslmode=PwTail",
    "Provider=PostgreSQL;Host=127.0.0.1;Port=1;Password=PwHead;application_name=PwTail",
    "Provider=PostgreSQL;Host=127.0.0.1;Port=1;Password=PwHead;options=\"PwTail;x\"",
    "Provider=MariaDB;Host=127.0.0.1;Port=1;Password=PwHead;PwTail=x",
    "Provider=MariaDB;Host=127.0.0.1;Password=PwHead;Port=PwTail",
    "Provider=MariaDB;Port=1;Password=PwHead;Socket=PwTail",
    // Well formed, and the server is not there.
    "Provider=PostgreSQL;Host=127.0.0.1;Port=1;Database=x;User ID=x;Password=\"PwHead;PwTail\";Connect Timeout=2",
    "Provider=SQLOLEDB;Driver=NoSuchDriver;Server=x;PWD=\"PwHead;PwTail\"",
    "Provider=MariaDB;Host=127.0.0.1;Port=1;Database=x;User ID=x;Password=\"PwHead;PwTail\";Connect Timeout=2",
};
