<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>TForm1</name>
    <message>
        <source>Vendrik v.%1 (Cleaning HTML files of garbage)</source>
        <translation>Vendrik v.%1 (Очистка файлов Html от мусора)</translation>
    </message>
    <message>
        <source>Choose a file to clean of garbage</source>
        <translation>Выберите файл для очистки от мусора</translation>
    </message>
    <message>
        <source>Cleaned file</source>
        <translation>Очищенный файл</translation>
    </message>
    <message>
        <source>Garbage headers</source>
        <translation>Заголовок мусора</translation>
    </message>
    <message>
        <source>Parameters:
name=&quot; removes up to &quot;
name=&apos; up to &apos;
name= up to &apos;, &quot; or a space
&lt;name removes up to &gt;
name - removes just the name</source>
        <translation>Параметры:
имя=&quot; удаление до символа &quot;
имя=&apos; до символа &apos;
имя= до символов &apos;, &quot;, пробел
&lt;имя удаление до символа &gt;
имя - удаление всех</translation>
    </message>
    <message>
        <source>Clean HTML without office clutter</source>
        <translation>Чистый HTML без офисного мусора</translation>
    </message>
</context>
<context>
    <name>TGreed</name>
    <message>
        <source>Progress</source>
        <translation>Градусник процесса</translation>
    </message>
</context>
</TS>
