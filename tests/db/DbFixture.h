/*
 * Recreates two tables, dl_item and dl_line, with fixed rows in the company test database before
 * each test, then points the fixture's connection at that database. itemFields describes dl_item's
 * columns for tests that build queries over it. Every test starts from the same four items and
 * three lines, whatever earlier tests changed.
 */
#pragma once
// A small table pair of our own (documents and their lines) in the company test database, so the
// data-access tests do not depend on the sample data.
#include <gtest/gtest.h>

#include "platform/db/Query.h"
#include "tests/support/TestEnv.h"

class DataLayerTest : public DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        // If the base setup failed fatally there is no usable database, so no SQL is run and the
        // test body's own fatal-failure handling takes over.
        if (HasFatalFailure()) return;
        // dl_line is dropped before dl_item and created after it. The rows cover names equal but
        // for case (Nord, NORD), an all-null row, a quoted apostrophe, a non-ASCII note and two
        // items with no lines.
        testenv::exec(testenv::companyDb(), R"SQL(
            drop table if exists dl_line; drop table if exists dl_item;
            create table dl_item(k date not null, kind varchar(7) not null, nr varchar(15) not null,
                name varchar(50), qty double precision, ok boolean, ts timestamp, note text,
                primary key (k, kind, nr));
            create table dl_line(k date not null, kind varchar(7) not null, nr varchar(15) not null,
                scv integer not null, art varchar(20), primary key (k, kind, nr, scv));
            insert into dl_item values
              ('2024-06-12','Cmd_C','A1','Nord',1.5,true,'2024-06-12 10:00:00','x'),
              ('2024-06-13','Cmd_C','A2','NORD',2,false,null,null),
              ('2024-06-13','Cmd_C','B10',null,null,null,'2024-06-13 00:00:00','O''Brien'),
              ('2024-06-14','Cmd_C','B11','Sud',4,true,null,'ș');
            insert into dl_line values ('2024-06-12','Cmd_C','A1',1,'mere'),
              ('2024-06-12','Cmd_C','A1',2,'pere'), ('2024-06-13','Cmd_C','A2',1,'prune');
        )SQL");
        // The connection is configured only after the tables exist, so anything it reads at setup
        // already sees them.
        testenv::configure(con, testenv::companyDb());
    }

    // The definitions follow dl_item's column order and sizes; the true flag is set on exactly the
    // three primary key columns k, kind and nr.
    static db::FieldDefs itemFields() {
        using db::FieldDef;
        using db::FieldType;
        return {FieldDef::of("k", FieldType::Date, true),
                FieldDef::str("kind", 7, true),
                FieldDef::str("nr", 15, true),
                FieldDef::str("name", 50),
                FieldDef::of("qty", FieldType::Double),
                FieldDef::of("ok", FieldType::Boolean),
                FieldDef::of("ts", FieldType::DateTime),
                FieldDef::of("note", FieldType::Memo)};
    }

    db::Connection con;
};
