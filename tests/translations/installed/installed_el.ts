<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="el">
<context>
    <name>main</name>
    <message>
        <source>Synchronization complete</source>
        <translation>Installed catalogue</translation>
    </message>
</context>
</TS>
