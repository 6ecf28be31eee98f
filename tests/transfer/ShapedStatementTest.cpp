/*
 * Tests readShapedStatement, which turns the text of one data statement into SQL with a ? for each
 * literal, plus the list of values taken out. One table of cases pairs accepted texts with the SQL
 * and values they must give, and describe() flattens the values into a short string for
 * comparison. A second list holds texts that must be refused.
 */
#include "transfer/ShapedStatement.h"

#include <gtest/gtest.h>

using namespace dravel;
using Kind = db::ParameterValue::Kind;

namespace {

// Values as "kind:text" for compact expectations: T text, B BLOB, N NULL,
// E exact number (unscaled/scale).
std::string describe(const ShapedStatement &shape)
{
    // For UPDATE T SET A='1',B=NULL WHERE K='2' AND L=NULL the values are 1, NULL, 2, NULL and
    // firstCondition is 2, which gives "T:1 N | T:2 N ". Each entry ends in a space, and so do the
    // expected strings.
    std::string out;
    for (size_t i = 0; i < shape.values.size(); ++i) {
        const db::ParameterValue &v = shape.values[i];
        // The bar goes in front of the first value that belongs to the WHERE part.
        if (i == shape.firstCondition)
            out += "| ";
        switch (v.kind) {
        case Kind::Null:
            out += "N ";
            break;
        case Kind::Text:
            out += "T:" + v.text + " ";
            break;
        case Kind::Blob:
            out += "B:" + v.text + " ";
            break;
        case Kind::Exact:
            // The literal -12.50 is kept as -1250 with scale 2, so its trailing zero survives and
            // nothing is rounded.
            out += "E:" + std::to_string(v.unscaled) + "/" + std::to_string(v.scale) + " ";
            break;
        }
    }
    // A statement without conditions has firstCondition equal to the number of values. The loop
    // never reaches that index, so the bar is added here and ends the string.
    if (shape.firstCondition == shape.values.size())
        out += "| ";
    return out;
}

} // namespace

// Compares the SQL as well as the values, because statements that differ only in spacing, letter
// case or literals have to end up with the same SQL text.
TEST(ShapedStatement, ReadsTheFormsAnExportWrites)
{
    struct Case
    {
        // The statement as read, the SQL expected from it, and the expected output of describe().
        std::string text, sql, values;
    };
    // Quoting decides what ::BLOB:: means: in front of a literal it makes the value a BLOB, inside
    // the quotes it is ordinary text. A doubled quote becomes a single one in the value, and
    // colons, commas or brackets inside a literal do not end it. The closing semicolon may be left
    // out and does not appear in the SQL.
    const Case cases[] = {
        {"INSERT INTO T(A,B_1,C$) VALUES ('x',NULL,'it''s');",
         "INSERT INTO T(A,B_1,C$) VALUES (?,?,?)", "T:x N T:it's | "},
        {"INSERT INTO T(A,B) VALUES (::BLOB::'a''\r\nb','::BLOB::''c''')",
         "INSERT INTO T(A,B) VALUES (?,?)", "B:a'\r\nb T:::BLOB::'c' | "},
        {"INSERT INTO T(A,B,C,D) VALUES (-12.50,+7,0,'')",
         "INSERT INTO T(A,B,C,D) VALUES (?,?,?,?)", "E:-1250/2 E:7/0 E:0/0 T: | "},
        {"UPDATE T SET A='1',B=NULL WHERE K='2' AND L=NULL;",
         "UPDATE T SET A=?,B=? WHERE K=? AND L=?", "T:1 N | T:2 N "},
        {"UPDATE OR INSERT INTO T(A,B) VALUES ('1',::BLOB::'') MATCHING (A);",
         "UPDATE OR INSERT INTO T(A,B) VALUES (?,?) MATCHING (A)", "T:1 B: | "},
        {"INSERT INTO T(A) VALUES (':A: ,'')');", "INSERT INTO T(A) VALUES (?)", "T::A: ,') | "},
        // Spacing and letter case are free; the shape is the same.
        {"insert into t(a) values ('1');", "INSERT INTO T(A) VALUES (?)", "T:1 | "},
        {"INSERT INTO T (A , b) VALUES ( '1' ,null ) ; ", "INSERT INTO T(A,B) VALUES (?,?)",
         "T:1 N | "},
        {"  Insert\r\n Into T(A)\tValues('1')", "INSERT INTO T(A) VALUES (?)", "T:1 | "},
        {"update t set a = '1' , b=2 where CODIGO=1 and l = 'x';",
         "UPDATE T SET A=?,B=? WHERE CODIGO=? AND L=?", "T:1 E:2/0 | E:1/0 T:x "},
        {"UPDATE OR INSERT INTO T(A) VALUES ('1');", "UPDATE OR INSERT INTO T(A) VALUES (?)",
         "T:1 | "},
        {"update or insert into T(A) values ('1') matching(A);",
         "UPDATE OR INSERT INTO T(A) VALUES (?) MATCHING (A)", "T:1 | "},
        // More digits than a scaled integer holds: the column reads its text.
        {"INSERT INTO T(A) VALUES (1234567890123456789);", "INSERT INTO T(A) VALUES (?)",
         "T:1234567890123456789 | "},
    };
    // One object serves all the cases, so each read must replace the values and the firstCondition
    // of the one before.
    ShapedStatement shape;
    for (const Case &c : cases) {
        // An ASSERT, since the comparisons below mean nothing when the text was refused.
        ASSERT_TRUE(readShapedStatement(c.text, shape)) << c.text;
        EXPECT_EQ(shape.sql, c.sql);
        EXPECT_EQ(describe(shape), c.values) << c.text;
    }
}

// Nothing but names, literals, NULL and BLOB markers: whatever could run
// anything else (a procedure, a function, a generator, a subquery) is not in
// the grammar, and the import refuses it before the server sees it.
TEST(ShapedStatement, RefusesEverythingElse)
{
    ShapedStatement shape;
    // Many of these are one step away from an accepted text, which shows where the limit runs. One
    // closing semicolon is accepted, two are not; 12.50 is a number, while 1., .5 and 1.5e3 are
    // not; a BLOB marker is accepted among the values but not in a WHERE. An UPDATE without a
    // WHERE is refused too. When the grammar is extended, a new form must still leave every text
    // here refused.
    for (const char *text : {
             "INSERT INTO T(A) VALUES ('1');;",
             "INSERT INTO T(A) VALUES ('1'); --",
             "INSERT INTO T(A) VALUES ('1'); DELETE FROM T;",
             "INSERT INTO T(A,B) VALUES ('1');",   // counts differ
             "INSERT INTO \"T\"(A) VALUES ('1');", // quoted name
             "INSERT INTO T(A) VALUES ('1)",       // literal never closes
             "INSERT INTO T(A) VALUES (1.5e3);",   // exponent
             "INSERT INTO T(A) VALUES (1.);",
             "INSERT INTO T(A) VALUES (.5);",
             "INSERT INTO T(A) VALUES (NULLIF('a','b'));",
             "INSERT INTO T(A) VALUES ('a'||'b');",
             "INSERT INTO T(A) VALUES (::BLOB::x);",
             "INSERT INTO T(A) SELECT A FROM U;",
             "UPDATE T SET A='1';", // no WHERE
             "UPDATE T SET A='1' WHERE K=::BLOB::'1';",
             "UPDATE T SET A='1' WHERE K='1' OR L='2';",
             "DELETE FROM T WHERE K='1';",
             "-- INSERT INTO T(A) VALUES ('1');",
             "",
             "INSERT INTO CLIENTES(CODIGO,NOMBRE) SELECT C, N FROM P_SIDE;",
             "INSERT INTO T(A,B) VALUES (F_SIDE(),'1');",
             "INSERT INTO T(A,B) VALUES (GEN_ID(G_TEST, 5000),'1');",
             "INSERT INTO T(A) VALUES (NEXT VALUE FOR G_TEST);",
             "UPDATE T SET A='1' WHERE K=GEN_ID(G_TEST, 1000000);",
             "UPDATE T SET A=(SELECT N FROM P_SIDE) WHERE K='1';",
             "UPDATE T SET A=B WHERE K='1';",
             "UPDATE T SET A='1' WHERE K=K;",
             "UPDATE T SET A=-B WHERE K='1';",
             "UPDATE T SET A='1' WHERE K='1' AND L IN (SELECT 1 FROM RDB$DATABASE);",
             "INSERT INTO T(A) VALUES ('1') RETURNING A;",
             "UPDATE OR INSERT INTO T(A) VALUES ('1') MATCHING (A) RETURNING A;",
             "INSERT INTO T(A) VALUES (:A);",
             "INSERT INTO T(A) VALUES (1.5e3);",
             "INSERT INTO \"T\"(A) VALUES ('1');",
             "EXECUTE PROCEDURE P_SIDE;",
             "EXECUTE BLOCK AS BEGIN END",
             "MERGE INTO T USING RDB$DATABASE ON 1=1 WHEN MATCHED THEN DELETE;",
             "INSERT INTO T DEFAULT VALUES;",
             "INSERT INTO T VALUES ('1');",
         })
        EXPECT_FALSE(readShapedStatement(text, shape)) << text;
}
