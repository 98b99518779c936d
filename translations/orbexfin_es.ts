<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES" sourcelanguage="pt_BR">
<context>
    <name>TF_DetailGrid2</name>
    <message>
        <source>&amp;Novo</source>
        <translation>&amp;Nuevo</translation>
    </message>
    <message>
        <source>Grava e insere um novo registro</source>
        <translation>Graba e inserta un nuevo registro</translation>
    </message>
    <message>
        <source>&amp;Grava</source>
        <translation>&amp;Graba</translation>
    </message>
    <message>
        <source>Grava e fecha a tela</source>
        <translation>Graba y cierra la pantalla</translation>
    </message>
    <message>
        <source>&amp;Sair</source>
        <translation>&amp;Salir</translation>
    </message>
    <message>
        <source>Fechar a tela</source>
        <translation>Cierra la pantalla</translation>
    </message>
    <message>
        <source>&amp;Adiciona</source>
        <translation>&amp;Agrega</translation>
    </message>
    <message>
        <source>&amp;Modifica</source>
        <translation>&amp;Modifica</translation>
    </message>
    <message>
        <source>&amp;Exclui</source>
        <translation>&amp;Elimina</translation>
    </message>
</context>
<context>
    <name>TF_Especie_Titulo_Novo_Detalhe</name>
    <message>
        <source>Detalhe de Especie Documento </source>
        <translation>Detalle de Especie de Documento </translation>
    </message>
    <message>
        <source>Código</source>
        <translation>Código</translation>
    </message>
    <message>
        <source>Descrição</source>
        <translation>Descripción</translation>
    </message>
    <message>
        <source>Fornecedor</source>
        <translation>Proveedor</translation>
    </message>
    <message>
        <source>Obrigatório Rateio Custo Pagar</source>
        <translation>Prorrateo de Costo a Pagar Obligatorio</translation>
    </message>
    <message>
        <source>Necessita Aprovação</source>
        <translation>Necesita Aprobación</translation>
    </message>
    <message>
        <source>Tipo Alçada</source>
        <translation>Nivel de Aprobación</translation>
    </message>
    <message>
        <source>Remessa Bancária</source>
        <translation>Remesa Bancaria</translation>
    </message>
    <message>
        <source>Permissão por Usuário para visualizar Títulos a Pagar</source>
        <translation>Permiso por Usuario para ver Títulos a Pagar</translation>
    </message>
    <message>
        <source>Usuário</source>
        <translation>Usuario</translation>
    </message>
    <message>
        <source>Incluir Usuário</source>
        <translation>Incluye Usuario</translation>
    </message>
    <message>
        <source>Exclui Usuário</source>
        <translation>Elimina Usuario</translation>
    </message>
</context>
</TS>
