<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>corvyn-core</name>
    <message>
        <source>Hello</source>
        <translation>Hallo (de)</translation>
    </message>
    <message>
        <source>Only base</source>
        <translation>Nur Basis</translation>
    </message>
</context>
</TS>
