// Database utility routines (see U_Rotinas.h).
#include "routines/U_Rotinas.h"

#include "platform/base/exceptions.h"
#include "platform/base/strutils.h"
#include "platform/db/dataset.h"
#include "platform/db/error.h"
#include "platform/db/value_query.h"

namespace {

// Every routine runs on the alias the data module's connection carries.
const char* const kAlias = "Data_Base";

} // namespace

// Answers small questions for the screens, mostly by running one short query on the shared alias
// and returning a plain value. Query objects are local, so they go away on every exit, exceptions
// included; GeradorSequencial is the exception, holding its statement between draws. An absent row
// is an ordinary result for the name and column look-ups, but an error for a sequence. The
// remaining routines inspect a dataset or build SQL text without touching the database.
std::string GetNomeEmpresa(double codigoEmpresa)
{
    if (codigoEmpresa <= 0) return "<Todas>";
    db::Query q;
    q.databaseName = kAlias;
    q.sql().add("select RAZAO_SOCIAL NOME from ORBEX_FIS.EMPRESA WHERE Codigo_Empresa=:empresa");
    q.paramByName("empresa").setAsFloat(codigoEmpresa);
    q.open();
    if (q.isEmpty()) return {};
    return orbex::AsciiUpper(q.fieldByName("NOME").asString());
}

db::Value BuscaValorCampo(const std::string& tabela, const std::string& coluna, const std::string& colunaChave,
                          const std::string& condicaoExtra, const db::Value& valorChave)
{
    db::Query q;
    q.databaseName = kAlias;
    // Bind parameters can stand only for values, so the table and column names have to be joined
    // into the text.
    q.sql().add("SELECT " + coluna + " FROM " + tabela + " WHERE " + colunaChave + " = :1");
    // The parentheses keep an OR inside the condition from bypassing the key test: "A=1 OR B=2"
    // stays subordinate to the key.
    if (!condicaoExtra.empty()) q.sql().add("AND (" + condicaoExtra + ")");
    q.paramByName("1").setAsString(valorChave.asString());
    q.open();
    if (q.isEmpty()) return db::Value();
    return q.field(0).value();
}

db::Value GetEmpresaAtual()
{
    db::Query q;
    q.databaseName = kAlias;
    q.sql().add("select ORBEX.PKG_ORBEX.Get_Empresa EMPRESA from dual");
    q.open();
    return db::Value(static_cast<long long>(q.fieldByName("EMPRESA").asInteger()));
}

double ProximoSequencial(const std::string& sequencia) { return GeradorSequencial(sequencia).proximo(); }

// nome_ must stay declared before q_, since members are initialised in declaration order and the
// statement is built from the trimmed name. " S.SEQ " gives "SELECT S.SEQ.NEXTVAL SEQUENCIAL FROM
// DUAL".
GeradorSequencial::GeradorSequencial(const std::string& sequencia)
    : nome_(orbex::Trim(sequencia)),
      q_(std::make_unique<db::ValueQuery>(kAlias, std::vector<std::string>{"SELECT " + nome_ + ".NEXTVAL SEQUENCIAL FROM DUAL"},
                                          "SEQUENCIAL"))
{}

// Defined here, where ValueQuery is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
GeradorSequencial::~GeradorSequencial() = default;

double GeradorSequencial::proximo()
{
    // Every draw runs the statement again and reads a fresh value.
    try {
        db::Value v;
        if (!q_->first(v)) throw orbex::Exception("Sequence " + nome_ + " não existe!");
        return v.asFloat();
    } catch (const db::Error& e) {
        // A lock held by another session (ORA-00054), an I/O error
        // (ORA-01115) or a lost connection (ORA-03113, ORA-03114) propagates
        // as itself; any other failure (unknown sequence, privilege) is told
        // in these words.
        for (int code : {54, 1115, 3113, 3114})
            if (e.oracleCode() == code) throw;
        throw orbex::Exception("Sequence " + nome_ + " não existe!");
    } catch (...) {
        throw orbex::Exception("Sequence " + nome_ + " não existe!");
    }
}

double DataHoraServidor()
{
    db::Query q;
    q.databaseName = kAlias;
    q.sql().add("SELECT SYSDATE \"Data\" FROM DUAL");
    q.open();
    return q.fieldByName("Data").asDateTime();
}

bool DataSetModificado(db::Dataset* dataSet)
{
    if (!dataSet || !dataSet->active()) return false;
    const db::DataSetState state = dataSet->state();
    // An inserted row is a current record even in an otherwise empty dataset.
    if (state != db::DataSetState::Insert && dataSet->isEmpty()) return false;
    for (int i = 0; i < dataSet->fieldCount(); ++i) {
        db::Field& f = dataSet->field(i);
        if (db::IsBlobType(f.dataType())) {
            // Blobs are judged by their flag alone, without comparing contents.
            if (f.modified()) return true;
            continue;
        }
        switch (state) {
        case db::DataSetState::Edit:
            // Compared as text, so a null changed to the empty text does not count as a change.
            if (f.value().asString() != f.oldValue().asString()) return true;
            break;
        case db::DataSetState::Insert:
            // Any filled field counts, whoever filled it, so a value set by code also makes the
            // new record modified.
            if (!f.isNull()) return true;
            break;
        default:
            break;
        }
    }
    return false;
}

std::string TextoSQL(const db::Query& query)
{
    std::string out;
    // The last line gets its ending too: lines "a" and "b" give "a\r\nb\r\n".
    for (const std::string& l : query.sql().lines()) out += l + "\r\n";
    return out;
}

std::string NomeColunaSQL(const std::string& fieldName)
{
    // For example, a"b becomes "a""b", which SQL reads back as the single name a"b.
    return "\"" + orbex::ReplaceAll(fieldName, "\"", "\"\"") + "\"";
}

DireitosUsuario LeDireitosUsuario()
{
    db::Query q("Q_Direitos");
    q.databaseName = "Data_Base";
    q.sql().setText("SELECT NVL(orbex.pkg_orbex.get_NO_INSERT,0) NO_INSERT, NVL(orbex.pkg_orbex.get_NO_UPDATE,0) "
                    "NO_UPDATE, NVL(orbex.pkg_orbex.get_NO_DELETE,0) NO_DELETE from DUAL");
    q.open();
    auto negado = [&](const char* campo) {
        const db::Value v = q.fieldByName(campo).value();
        // Only the value 1 denies the right; 0, null or another number leaves it granted.
        return !v.isNull() && v.asInteger() == 1;
    };
    DireitosUsuario d;
    d.NO_Insert = negado("NO_INSERT");
    d.NO_Update = negado("NO_UPDATE");
    d.NO_Delete = negado("NO_DELETE");
    return d;
}
