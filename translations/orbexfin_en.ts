<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="pt_BR">
<context>
    <name>TF_DetailGrid2</name>
    <message>
        <source>&amp;Novo</source>
        <translation>&amp;New</translation>
    </message>
    <message>
        <source>Grava e insere um novo registro</source>
        <translation>Saves and inserts a new record</translation>
    </message>
    <message>
        <source>&amp;Grava</source>
        <translation>&amp;Save</translation>
    </message>
    <message>
        <source>Grava e fecha a tela</source>
        <translation>Saves and closes the screen</translation>
    </message>
    <message>
        <source>&amp;Sair</source>
        <translation>&amp;Close</translation>
    </message>
    <message>
        <source>Fechar a tela</source>
        <translation>Closes the screen</translation>
    </message>
    <message>
        <source>&amp;Adiciona</source>
        <translation>&amp;Add</translation>
    </message>
    <message>
        <source>&amp;Modifica</source>
        <translation>&amp;Modify</translation>
    </message>
    <message>
        <source>&amp;Exclui</source>
        <translation>&amp;Delete</translation>
    </message>
</context>
<context>
    <name>TF_Especie_Titulo_Novo_Detalhe</name>
    <message>
        <source>Detalhe de Especie Documento </source>
        <translation>Document Species Detail </translation>
    </message>
    <message>
        <source>Código</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>Descrição</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Fornecedor</source>
        <translation>Supplier</translation>
    </message>
    <message>
        <source>Obrigatório Rateio Custo Pagar</source>
        <translation>Mandatory Payable Cost Apportionment</translation>
    </message>
    <message>
        <source>Necessita Aprovação</source>
        <translation>Requires Approval</translation>
    </message>
    <message>
        <source>Tipo Alçada</source>
        <translation>Approval Tier</translation>
    </message>
    <message>
        <source>Remessa Bancária</source>
        <translation>Bank Remittance</translation>
    </message>
    <message>
        <source>Permissão por Usuário para visualizar Títulos a Pagar</source>
        <translation>Per-User Permission to View Payable Titles</translation>
    </message>
    <message>
        <source>Usuário</source>
        <translation>User</translation>
    </message>
    <message>
        <source>Incluir Usuário</source>
        <translation>Adds a user</translation>
    </message>
    <message>
        <source>Exclui Usuário</source>
        <translation>Removes the user</translation>
    </message>
</context>
</TS>
