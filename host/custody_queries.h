// The host's custody queries, as the host's screens write them: the batch
// list and the checks of a batch (remittance screen), the return-file list and
// the insert of its update object (return screen). Shared by the reference
// host, the custody tests and the benchmark, so all run the same statements.
#pragma once

#include <string>
#include <vector>

namespace host {

// The batch list (parameter SITUACAO: "P" pending, "E" sent).
inline const std::vector<std::string> kLotesSql = {
    "SELECT /*PRG# 8802*/ T.* FROM (",
    "SELECT  CH.ID_CUSTODIA_CHEQUE,",
    "        CH.DATA,",
    "        CH.SEQUENCIAL_CONTA_CORRENTE,",
    "        CH.SITUACAO,",
    "        CH.ARQUIVO,",
    "        CH.DATA_ENVIO,",
    "        CH.USUARIO_ENVIO,",
    "        B.CODIGO_BANCO CODIGO_BANCO,",
    "        AG.CODIGO_AGENCIA CODIGO_AGENCIA,        ",
    "        CC.NUMERO_CONTA,",
    "        CC.NOME CONTA,",
    "        CC.REMESSA_CUSTODIA_CHEQUE,",
    "        E.RAZAO_SOCIAL EMPRESA,                          ",
    "        NVL((SELECT SUM(VALOR) VALOR",
    "           FROM ORBEX_FIN.CHEQUE_PRE CP,",
    "                ORBEX_FIN.CUSTODIA_CHEQUE_ITEM CHI",
    "          WHERE CP.SEQUENCIAL_CHEQUE_PRE = CHI.SEQUENCIAL_CHEQUE_PRE",
    "            AND CHI.ID_CUSTODIA_CHEQUE   = CH.ID_CUSTODIA_CHEQUE),0) VALOR_TOTAL",
    "  FROM ORBEX_FIS.EMPRESA E,",
    "       ORBEX_FIN.BANCO B,",
    "       ORBEX_FIN.AGENCIA AG,",
    "       ORBEX_FIN.CONTA_CORRENTE CC,",
    "       ORBEX_FIN.CUSTODIA_CHEQUE CH",
    "WHERE CC.ATIVA = 'S'",
    "  AND CH.CODIGO_EMPRESA            = E.CODIGO_EMPRESA",
    "  AND AG.CODIGO_BANCO              = B.CODIGO_BANCO",
    "  AND CC.SEQUENCIAL_AGENCIA        = AG.SEQUENCIAL_AGENCIA",
    "  AND CH.SEQUENCIAL_CONTA_CORRENTE = CC.SEQUENCIAL_CONTA_CORRENTE",
    "  AND CH.SITUACAO                  = :SITUACAO",
    "",
    "ORDER BY CH.ID_CUSTODIA_CHEQUE DESC",
    "",
    ") T",
    "",
    "",
    "",
    "",
    " ",
};

// The checks of one batch (parameter ID_CUSTODIA_CHEQUE).
inline const std::vector<std::string> kChequesSql = {
    "SELECT /*PRG# 8802*/",
    "       CC.CODIGO_EMPRESA_CUSTODIA,",
    "       CC.NUMERO_CONTA,",
    "       CC.DIGITO,",
    "       CC.CODIGO_FILIAL_CUSTODIA,",
    "       AG.CODIGO_AGENCIA,",
    "       CP.CODIGO_BARRA,",
    "       TRIM(TO_CHAR(CP.VALOR,'FM00000000000V00')) VALOR_CHEQUE,",
    "       CP.DATA,",
    "       CP.VENCIMENTO,",
    "       CP.CODIGO_CLIENTE_EMITENTE,",
    "       EM.CGC,",
    "       EM.TIPO_PESSOA,",
    "       CH.ID_CUSTODIA_CHEQUE,",
    "       CI.ID_CUSTODIA_CHEQUE_ITEM,",
    "       ROWNUM + 1 SEQUENCIAL_LINHA,",
    "       COUNT(1) OVER() + 2 TOTAL_LINHAS,",
    "       COUNT(1) OVER() QTDE_REGISTROS,",
    "       TRIM(TO_CHAR(SUM(CP.VALOR) OVER(),'FM00000000000V00')) VALOR_TOTAL",
    "  FROM ORBEX_FIN.CLIENTE EM,",
    "       ORBEX_FIN.AGENCIA AG,",
    "       ORBEX_FIN.CONTA_CORRENTE CC,",
    "       ORBEX_FIN.CHEQUE_PRE CP,",
    "       ORBEX_FIN.CUSTODIA_CHEQUE_ITEM CI,",
    "       ORBEX_FIN.CUSTODIA_CHEQUE CH",
    " WHERE EM.CODIGO_CLIENTE(+)         = CP.CODIGO_CLIENTE_EMITENTE",
    "   AND CC.SEQUENCIAL_AGENCIA        = AG.SEQUENCIAL_AGENCIA",
    "   AND CH.SEQUENCIAL_CONTA_CORRENTE = CC.SEQUENCIAL_CONTA_CORRENTE",
    "   AND CI.SEQUENCIAL_CHEQUE_PRE     = CP.SEQUENCIAL_CHEQUE_PRE",
    "   AND CH.ID_CUSTODIA_CHEQUE        = CI.ID_CUSTODIA_CHEQUE",
    "   AND CH.ID_CUSTODIA_CHEQUE        = :ID_CUSTODIA_CHEQUE",
};

// The return-file list (parameter EMPRESA: a company, zero or null for all).
inline const std::vector<std::string> kRetornosSql = {
    "SELECT /*PRG #8798*/ TMP.*",
    " FROM ( SELECT C.*,",
    "               B.CODIGO_BANCO,",
    "               B.NOME NOME_BANCO,",
    "               A.CODIGO_AGENCIA,",
    "               A.NOME NOME_AGENCIA,",
    "               CC.NUMERO_CONTA,",
    "               CC.NOME NOME_CONTA",
    "          FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO C,",
    "               ORBEX_FIN.BANCO B,",
    "               ORBEX_FIN.AGENCIA A,",
    "               ORBEX_FIN.CONTA_CORRENTE CC",
    "         WHERE B.CODIGO_BANCO              = A.CODIGO_BANCO",
    "           AND CC.SEQUENCIAL_AGENCIA       = A.SEQUENCIAL_AGENCIA",
    "           AND C.SEQUENCIAL_CONTA_CORRENTE = CC.SEQUENCIAL_CONTA_CORRENTE",
    "           AND C.CODIGO_EMPRESA            = DECODE(NVL(:EMPRESA,0),0,C.CODIGO_EMPRESA,:EMPRESA)",
    "         ORDER BY C.ID_CUSTODIA_CHEQUE_RETORNO DESC",
    "      ) TMP ",
};

// The update object's insert of an appended return item.
inline const std::vector<std::string> kInsereRetornoItemSql = {
    "INSERT INTO /*PRG #8799*/",
    "       ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM",
    "      (ID_CUSTODIA_RETORNO_ITEM,",
    "       ID_CUSTODIA_CHEQUE_RETORNO,",
    "       ID_CUSTODIA_CHEQUE_ITEM)",
    "VALUES",
    "      (:ID_CUSTODIA_RETORNO_ITEM,",
    "       :ID_CUSTODIA_CHEQUE_RETORNO,",
    "       :ID_CUSTODIA_CHEQUE_ITEM)",
    " ",
    "",
};

} // namespace host
