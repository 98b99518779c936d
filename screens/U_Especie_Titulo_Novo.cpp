// TF_Especie_Titulo_Novo (see U_Especie_Titulo_Novo.h).
#include "screens/U_Especie_Titulo_Novo.h"

#include "routines/U_Rotinas.h"
#include "screens/U_Especie_Titulo_Novo_Detalhe.h"

#include "platform/base/exceptions.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

// Lists the document species in a read-only grid and passes each create, alter or delete to an
// editor that works on the same query. The constructor wires the query, its statements and the
// grid; FormCreate then names the query as the base form's main table and creates the editor.
// Whatever the editor inserts or posts comes back through the afterInsert and beforePost hooks,
// which set defaults, validate the row and refresh its display texts. Handlers reach the editor
// through Detalhe(), because closing the screen releases it and the next show must create another.
TF_Especie_Titulo_Novo* F_Especie_Titulo_Novo = nullptr;

// Null and empty flags both give "Não"; the empty test comes first so that t[0] is read only when
// there is a character. Only that first character counts: "1" gives "Sim", "0" gives "Não".
std::string TextoSimNao(const db::Value& flag)
{
    const std::string t = flag.isNull() ? std::string() : flag.asString();
    return !t.empty() && t[0] == '1' ? "Sim" : "Não";
}

TF_Especie_Titulo_Novo::TF_Especie_Titulo_Novo(ui::Component* owner)
    : TF_EntryGrid2(owner, "F_Especie_Titulo_Novo"), titulo_(std::make_unique<db::Query>("Q_Titulo")),
      updTitulo_(std::make_unique<db::UpdateSQL>())
{
    setCaption("Especie de Documento ");
    setClientSize(814, 411);

    // The public pointers are plain views; titulo_ and updTitulo_ keep ownership.
    Q_Titulo = titulo_.get();
    Upd_Titulo = updTitulo_.get();
    Q_Titulo->databaseName = "Data_Base";
    // The (+) outer joins keep species that have no supplier or no tier. Wrapping the select turns
    // its aliases, such as DESCRICAO_CONTABILIZAR, into ordinary columns for any clause placed
    // after the closing parenthesis.
    Q_Titulo->sql().assign({
        "SELECT* FROM (",
        "SELECT",
        "       E.SEQUENCIAL_ESPECIE_TITULO,",
        "       E.CODIGO_ESPECIE,",
        "       E.NECESSITA_APROVACAO,",
        "       E.ID_TIPO_ALCADA,",
        "       E.DESCRICAO,",
        "       E.CONTABILIZAR,",
        "       E.OBRIGATORIO_RATEIO_CUSTO_PAGAR,",
        "       E.CODIGO_FORNECEDOR,",
        "       E.REMESSA_BANCARIA,",
        "       F.RAZAO_SOCIAL,",
        "       ET.ID_TIPO_ALCADA \"Codigo_Tipo_Alcada\",",
        "       ET.DESCRICAO \"Descricao_Tipo_Alcada\",",
        "       DECODE(E.NECESSITA_APROVACAO,'1','Sim','0','Não') DESCRICAO_NECESSITA_APROVACAO,",
        "       DECODE(E.CONTABILIZAR, '1', 'Sim', '0', 'Não' ) DESCRICAO_CONTABILIZAR ,",
        "       DECODE(E.REMESSA_BANCARIA, '1', 'Sim', '0', 'Não') DESCRICAO_REMESSA_BANCARIA,",
        "       DECODE(E.OBRIGATORIO_RATEIO_CUSTO_PAGAR, '1', 'Sim', '0', 'Não' )DESCRICAO_RATEIO_CUSTO_PAGAR",
        "FROM ORBEX_FIN.ESPECIE_TITULO E,",
        "     ORBEX_MAT.FORNECEDOR F,",
        "     ORBEX_GER.TIPO_ALCADA ET",
        "WHERE  E.CODIGO_FORNECEDOR = F.CODIGO_FORNECEDOR(+)AND",
        "       ET.ID_TIPO_ALCADA(+)= E.ID_TIPO_ALCADA",
        ")",
        " ",
        " ",
        " ",
    });
    // Only columns of ESPECIE_TITULO are written; the joined names and the "Sim"/"Não" texts exist
    // for display. The row is found by the key's value from before the edit.
    Upd_Titulo->modifySQL.assign({
        "update ORBEX_FIN.ESPECIE_TITULO",
        "set",
        "  CODIGO_ESPECIE = :CODIGO_ESPECIE,",
        "  NECESSITA_APROVACAO = :NECESSITA_APROVACAO,",
        "  ID_TIPO_ALCADA = :ID_TIPO_ALCADA,",
        "  REMESSA_BANCARIA = :REMESSA_BANCARIA,",
        "  DESCRICAO = :DESCRICAO,",
        "  CONTABILIZAR = :CONTABILIZAR,",
        "  CODIGO_FORNECEDOR = :CODIGO_FORNECEDOR,",
        "  OBRIGATORIO_RATEIO_CUSTO_PAGAR = ",
        ":OBRIGATORIO_RATEIO_CUSTO_PAGAR",
        "where",
        "  SEQUENCIAL_ESPECIE_TITULO = :OLD_SEQUENCIAL_ESPECIE_TITULO",
        " ",
    });
    Upd_Titulo->insertSQL.assign({
        "insert into ORBEX_FIN.ESPECIE_TITULO",
        "  (SEQUENCIAL_ESPECIE_TITULO, CODIGO_ESPECIE, NECESSITA_APROVACAO, ID_TIPO_ALCADA, DESCRICAO, ",
        "CONTABILIZAR, CODIGO_FORNECEDOR, ",
        "OBRIGATORIO_RATEIO_CUSTO_PAGAR, REMESSA_BANCARIA)",
        "values",
        "  (:SEQUENCIAL_ESPECIE_TITULO, :CODIGO_ESPECIE, :NECESSITA_APROVACAO, :ID_TIPO_ALCADA, ",
        ":DESCRICAO, :CONTABILIZAR, :CODIGO_FORNECEDOR, ",
        ":OBRIGATORIO_RATEIO_CUSTO_PAGAR, :REMESSA_BANCARIA)",
        " ",
        " ",
    });
    Upd_Titulo->deleteSQL.assign({
        "delete from ORBEX_FIN.ESPECIE_TITULO",
        "where",
        "  SEQUENCIAL_ESPECIE_TITULO = :OLD_SEQUENCIAL_ESPECIE_TITULO",
    });
    // Posted rows stay in the dataset's cache until they are applied, and Upd_Titulo supplies the
    // statements, since the query itself is a join.
    Q_Titulo->setCachedUpdates(true);
    Q_Titulo->setUpdateObject(Upd_Titulo);
    Q_Titulo->afterInsert = [this](db::Dataset& ds) { Q_TituloAfterInsert(ds); };
    Q_Titulo->beforePost = [this](db::Dataset& ds) { Q_TituloBeforePost(ds); };

    DS_Titulo = new ui::DataSource(this, "DS_Titulo", Q_Titulo);

    DBGrid1 = new ui::DBGrid(this, this, "DBGrid1");
    DBGrid1->setAlign(ui::Align::Client);
    DBGrid1->setDataSource(DS_Titulo);
    DBGrid1->setReadOnly(true);
    struct Coluna {
        const char* campo;
        const char* titulo;
        int largura;
    };
    // The flag columns point at the DESCRICAO_ texts, not at the stored 0 or 1, so they stay right
    // only while Q_TituloBeforePost keeps those texts in step.
    const Coluna colunas[] = {
        {"CODIGO_ESPECIE", "Código", 92},
        {"DESCRICAO", "Descrição", 122},
        {"DESCRICAO_CONTABILIZAR", "Contabilizar", 76},
        {"DESCRICAO_RATEIO_CUSTO_PAGAR", "Rateio obrigatório custo a pagar", 155},
        {"DESCRICAO_NECESSITA_APROVACAO", "Necessita Aprovação", 108},
        {"DESCRICAO_REMESSA_BANCARIA", "Remessa Bancária", 101},
        {"Descricao_Tipo_Alcada", "Descrição Tipo Alçada", 272},
    };
    for (const Coluna& c : colunas) {
        ui::Column& col = DBGrid1->addColumn(c.campo);
        col.setTitleCaption(c.titulo);
        col.setTitleAlignment(ui::Alignment::Center);
        col.setWidth(c.largura);
    }
    DBGrid1->onDblClick = [this](ui::Component* s) { DBGrid1DblClick(s); };
    DBGrid1->onTitleClick = [this](ui::Column& c) { OnCliqueTitulo(c); };

    B_Print->setEnabled(true);
    Imprime1->enabled = true;
    B_Novo->onClick = [this](ui::Component* s) { B_NovoClick(s); };
    onClose = [this](ui::Component* s, ui::CloseAction& a) { FormClose(s, a); };
}

TF_Especie_Titulo_Novo::~TF_Especie_Titulo_Novo()
{
    // A newer screen may have taken the global over: with screens A and B opened in that order,
    // destroying A must leave it pointing at B.
    if (F_Especie_Titulo_Novo == this) F_Especie_Titulo_Novo = nullptr;
}

// detalhe_ is not reset when the editor dies, so the weak token decides whether it may be used.
// Before the first criaDetalhe the token is empty, which also counts as expired and gives nullptr.
TF_Especie_Titulo_Novo_Detalhe* TF_Especie_Titulo_Novo::Detalhe() const
{
    return detalheVida_.expired() ? nullptr : detalhe_;
}

// Needs DS_Titulo and Q_Titulo, which the constructor has already made. Pointer and token are
// replaced together; a token left from an earlier editor would make the new one look dead.
void TF_Especie_Titulo_Novo::criaDetalhe()
{
    detalhe_ = ui::CreateForm<TF_Especie_Titulo_Novo_Detalhe>(this, *this, *DS_Titulo, *Q_Titulo);
    detalheVida_ = detalhe_->lifeToken();
    F_Especie_Titulo_Novo_Detalhe = detalhe_;
}

void TF_Especie_Titulo_Novo::FormCreate(ui::Component* Sender)
{
    TF_EntryGrid2::FormCreate(Sender);
    MainTable = Q_Titulo;
    criaDetalhe();
}

void TF_Especie_Titulo_Novo::FormShow(ui::Component* Sender)
{
    // A screen shown again after a close gets a new editor (the old one was released).
    if (!Detalhe()) criaDetalhe();
    TF_EntryGrid2::FormShow(Sender);
}

// The editor may already be gone, hence the test. The close action is left as it came.
void TF_Especie_Titulo_Novo::FormClose(ui::Component*, ui::CloseAction&)
{
    if (TF_Especie_Titulo_Novo_Detalhe* d = Detalhe()) d->release();
}

// Unlocks the code box, which an earlier B_AlteraClick may have disabled, and starts the focus
// there. The insert made by NovoRegistro fires Q_TituloAfterInsert, whose sequence call can throw.
void TF_Especie_Titulo_Novo::B_NovoClick(ui::Component*)
{
    TF_Especie_Titulo_Novo_Detalhe* d = Detalhe();
    d->DBEdit1->setEnabled(true);
    d->FirstTabField = d->DBEdit1;
    try {
        d->NovoRegistro(Q_Titulo);
    } catch (...) {
        // A new row whose defaults could not be filled (no sequence) is not left behind.
        if (Q_Titulo->state() == db::DataSetState::Insert) Q_Titulo->cancel();
        // The failure is passed on after the clean-up, so the caller still learns of it.
        throw;
    }
}

// The mirror of B_NovoClick: the code of an existing species is locked, so the focus has to start
// at the description. If the base handler throws, the editor is not touched.
void TF_Especie_Titulo_Novo::B_AlteraClick(ui::Component* Sender)
{
    TF_EntryGrid2::B_AlteraClick(Sender);
    TF_Especie_Titulo_Novo_Detalhe* d = Detalhe();
    d->FirstTabField = d->DBEdit2;
    d->DBEdit1->setEnabled(false);
    d->AlteraRegistro(Q_Titulo);
}

void TF_Especie_Titulo_Novo::B_ExcluiClick(ui::Component* Sender)
{
    TF_EntryGrid2::B_ExcluiClick(Sender);
    Detalhe()->ExcluiRegistro(Q_Titulo);
}

// Grid is set first so that the base handler finds this screen's grid when it runs.
void TF_Especie_Titulo_Novo::B_PrintClick(ui::Component* Sender)
{
    Grid = DBGrid1;
    TF_EntryGrid2::B_PrintClick(Sender);
}

// Goes through the button, so a double click takes the same path as pressing B_Altera.
void TF_Especie_Titulo_Novo::DBGrid1DblClick(ui::Component*) { B_Altera->click(); }

// Runs for each insert on Q_Titulo, whoever starts it. Only CONTABILIZAR starts switched on. The
// key is drawn now, not at save time, so the row has its number while it is still being edited.
void TF_Especie_Titulo_Novo::Q_TituloAfterInsert(db::Dataset& DataSet)
{
    DataSet.fieldByName("NECESSITA_APROVACAO").setAsInteger(0);
    DataSet.fieldByName("OBRIGATORIO_RATEIO_CUSTO_PAGAR").setAsInteger(0);
    DataSet.fieldByName("CONTABILIZAR").setAsInteger(1);
    DataSet.fieldByName("REMESSA_BANCARIA").setAsInteger(0);
    DataSet.fieldByName("SEQUENCIAL_ESPECIE_TITULO").setAsFloat(ProximoSequencial("orbex_fin.sq_especie_titulo"));
}

void TF_Especie_Titulo_Novo::Q_TituloBeforePost(db::Dataset& DataSet)
{
    // RAZAO_SOCIAL is filled by the editor's supplier look-up only for an
    // active supplier: a code without a name matches no active supplier.
    if (DataSet.fieldByName("RAZAO_SOCIAL").isNull() && !DataSet.fieldByName("CODIGO_FORNECEDOR").isNull()) {
        ui::MessageDlg("Fornecedor inexistente ou inativo!", ui::MsgKind::Error, ui::MsgButtons::OK);
        orbex::Abort();
    }

    // Each pair must match a DECODE alias in the query. With REMESSA_BANCARIA at 1,
    // DESCRICAO_REMESSA_BANCARIA becomes "Sim" without another read.
    const std::pair<const char*, const char*> textos[] = {
        {"CONTABILIZAR", "DESCRICAO_CONTABILIZAR"},
        {"OBRIGATORIO_RATEIO_CUSTO_PAGAR", "DESCRICAO_RATEIO_CUSTO_PAGAR"},
        {"REMESSA_BANCARIA", "DESCRICAO_REMESSA_BANCARIA"},
        {"NECESSITA_APROVACAO", "DESCRICAO_NECESSITA_APROVACAO"},
    };
    for (const auto& [flag, texto] : textos)
        DataSet.fieldByName(texto).setAsString(TextoSimNao(DataSet.fieldByName(flag).value()));
    // Blanks only the description shown in the grid; ID_TIPO_ALCADA itself is emptied by the
    // editor when its check box is cleared.
    if (TextoSimNao(DataSet.fieldByName("NECESSITA_APROVACAO").value()) != "Sim")
        DataSet.fieldByName("Descricao_Tipo_Alcada").setAsString("");

    // Approval needs a tier. The editor's controls have written what they hold
    // into the row before this handler runs (its check box "Necessita
    // Aprovação" the flag, its tier box the tier: an emptied box a null), so the
    // row's fields are what the clerk sees, whoever posts the row.
    if (TextoSimNao(DataSet.fieldByName("NECESSITA_APROVACAO").value()) == "Sim" &&
        DataSet.fieldByName("ID_TIPO_ALCADA").isNull()) {
        // The display texts above have already been rewritten when this refuses the row; that does
        // no harm, as the next post computes them again.
        ui::Dialogs().showMessage("O Tipo Alçada precisa ser preenchido!");
        orbex::Abort();
    }
}
