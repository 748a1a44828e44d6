<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="el_GR">
<context>
    <name>main</name>
    <message>
        <location filename="../qml/main.qml" line="13"/>
        <source>Fablemoor</source>
        <translation>Fablemoor</translation>
    </message>
</context>
</TS>
