<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="el_GR">
<context>
    <name>BoxBadgeToolTip</name>
    <message>
        <source>All of this character&apos;s stories are on the box</source>
        <translation>Όλες οι ιστορίες αυτού του χαρακτήρα είναι στο κουτί</translation>
    </message>
    <message>
        <source>Some of this character&apos;s stories are on the box</source>
        <translation>Μερικές ιστορίες αυτού του χαρακτήρα είναι στο κουτί</translation>
    </message>
    <message>
        <source>None of this character&apos;s stories are on the box</source>
        <translation>Καμία ιστορία αυτού του χαρακτήρα δεν είναι στο κουτί</translation>
    </message>
</context>
<context>
    <name>Character</name>
    <message>
        <source>Remove from the box</source>
        <translation>Αφαίρεση από το κουτί</translation>
    </message>
</context>
<context>
    <name>CloseButton</name>
    <message>
        <source>Close</source>
        <translation>Κλείσιμο</translation>
    </message>
</context>
<context>
    <name>ConnectDeviceForm.ui</name>
    <message>
        <source>Connect your Fablemoor box</source>
        <translation>Συνδέστε το κουτί Fablemoor</translation>
    </message>
    <message>
        <source>The application requires internet connection to download stories. Please check your internet connection and connect.</source>
        <translation>Οι ιστορίες χρειάζονται σύνδεση στο διαδίκτυο. Ελέγξτε τη σύνδεση και συνδέστε το κουτί.</translation>
    </message>
    <message>
        <source>Check device</source>
        <translation>Έλεγχος συσκευής</translation>
    </message>
</context>
<context>
    <name>Home</name>
    <message>
        <source>%1 free</source>
        <translation>%1 ελεύθερα</translation>
    </message>
    <message>
        <source>Needs %1 more room on the box</source>
        <translation>Χρειάζονται ακόμη %1 στο κουτί</translation>
    </message>
</context>
<context>
    <name>HomeForm.ui</name>
    <message>
        <source>Fablemoor</source>
        <translation>Fablemoor</translation>
    </message>
    <message>
        <source>Insert code</source>
        <translation>Εισαγωγή κωδικού</translation>
    </message>
    <message>
        <source>The code you need to insert is your friend (the recorder) Vad. Areri code. The code is located under his Vad.Areri figurine. Ask him for the code, insert it here and download it to your Fablemoor Box!</source>
        <translation>Ο κωδικός είναι του φίλου σου, του αφηγητή Βαντ. Αρέρι, και βρίσκεται κάτω από τη φιγούρα του. Ζήτα του τον κωδικό, γράψ&apos; τον εδώ και κατέβασε τις ιστορίες στο κουτί Fablemoor!</translation>
    </message>
    <message>
        <source>Synchronize all</source>
        <translation>Λήψη όλων</translation>
    </message>
    <message>
        <source>Select all</source>
        <translation>Επιλογή όλων</translation>
    </message>
    <message>
        <source>Fablemoor box connected</source>
        <translation>Κουτί Fablemoor συνδεδεμένο</translation>
    </message>
    <message>
        <source>© Tarnwick. All rights reserved.</source>
        <translation>© Tarnwick. Με επιφύλαξη δικαιωμάτων.</translation>
    </message>
    <message>
        <source>v</source>
        <translation>v</translation>
    </message>
    <message>
        <source>English</source>
        <translation>English</translation>
    </message>
    <message>
        <source>Greek</source>
        <translation>Ελληνικά</translation>
    </message>
</context>
<context>
    <name>InternetErrorForm.ui</name>
    <message>
        <source>Internet connection error</source>
        <translation>Σφάλμα σύνδεσης</translation>
    </message>
    <message>
        <source>The application requires internet connection to download stories. Please check your internet connection and retry.</source>
        <translation>Οι ιστορίες χρειάζονται σύνδεση στο διαδίκτυο. Ελέγξτε τη σύνδεση και ξαναδοκιμάστε.</translation>
    </message>
    <message>
        <source>Try again</source>
        <translation>Επανάληψη</translation>
    </message>
</context>
<context>
    <name>NegativeFeedbackForm.ui</name>
    <message>
        <source>Try again</source>
        <translation>Επανάληψη</translation>
    </message>
</context>
<context>
    <name>RemoveFromBox</name>
    <message>
        <source>Remove from the box?</source>
        <translation>Αφαίρεση από το κουτί;</translation>
    </message>
    <message>
        <source>Removing...</source>
        <translation>Αφαίρεση...</translation>
    </message>
    <message numerus="yes">
        <source>%1: %n file(s), %2 of room freed on the box</source>
        <translation>
            <numerusform>%1: %n αρχείο, ελευθερώνονται %2 στο κουτί</numerusform>
            <numerusform>%1: %n αρχεία, ελευθερώνονται %2 στο κουτί</numerusform>
        </translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Αφαίρεση</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Άκυρο</translation>
    </message>
</context>
<context>
    <name>SyncSummary</name>
    <message>
        <source>%1 s</source>
        <translation>%1 δευτ.</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1 λεπ.</translation>
    </message>
    <message>
        <source>%1 min %2 s</source>
        <translation>%1 λεπ. %2 δευτ.</translation>
    </message>
    <message>
        <source>%1 h</source>
        <translation>%1 ώρ.</translation>
    </message>
    <message>
        <source>%1 h %2 min</source>
        <translation>%1 ώρ. %2 λεπ.</translation>
    </message>
    <message>
        <source>%1 character</source>
        <translation>%1 χαρακτήρας</translation>
    </message>
    <message>
        <source>%1 characters</source>
        <translation>%1 χαρακτήρες</translation>
    </message>
    <message>
        <source>%1 file</source>
        <translation>%1 αρχείο</translation>
    </message>
    <message>
        <source>%1 files</source>
        <translation>%1 αρχεία</translation>
    </message>
    <message>
        <source>%1 MB copied in %2</source>
        <translation>%1 MB αντιγράφηκαν σε %2</translation>
    </message>
    <message>
        <source>%1 other file</source>
        <translation>%1 ακόμη αρχείο</translation>
    </message>
    <message>
        <source>%1 other files</source>
        <translation>%1 ακόμη αρχεία</translation>
    </message>
    <message>
        <source>The file was not copied; it will be copied next time</source>
        <translation>Το αρχείο δεν αντιγράφηκε, θα αντιγραφεί την επόμενη φορά</translation>
    </message>
    <message>
        <source>None of the %1 files were copied; they will be copied next time</source>
        <translation>Κανένα από τα %1 αρχεία δεν αντιγράφηκε, θα αντιγραφούν την επόμενη φορά</translation>
    </message>
    <message>
        <source>1 of %1 files was copied; the rest will be copied next time</source>
        <translation>Αντιγράφηκε 1 από %1 αρχεία, τα υπόλοιπα θα αντιγραφούν την επόμενη φορά</translation>
    </message>
    <message>
        <source>%1 of %2 files were copied; the rest will be copied next time</source>
        <translation>Αντιγράφηκαν %1 από %2 αρχεία, τα υπόλοιπα θα αντιγραφούν την επόμενη φορά</translation>
    </message>
</context>
<context>
    <name>Synchronize</name>
    <message>
        <source>Checking the box: %1 of 1 file</source>
        <translation>Έλεγχος του κουτιού: %1 από 1 αρχείο</translation>
    </message>
    <message>
        <source>Checking the box: %1 of %2 files</source>
        <translation>Έλεγχος του κουτιού: %1 από %2 αρχεία</translation>
    </message>
    <message>
        <source>file %1 of %2</source>
        <translation>αρχείο %1 από %2</translation>
    </message>
    <message>
        <source>%1 of %2 MB</source>
        <translation>%1 από %2 MB</translation>
    </message>
    <message>
        <source>the service is busy, trying again in %1 s</source>
        <translation>η υπηρεσία είναι απασχολημένη, νέα προσπάθεια σε %1 δευτ.</translation>
    </message>
    <message>
        <source>connection lost, trying again in %1 s</source>
        <translation>η σύνδεση χάθηκε, νέα προσπάθεια σε %1 δευτ.</translation>
    </message>
    <message>
        <source>%1 left</source>
        <translation>απομένουν %1</translation>
    </message>
</context>
<context>
    <name>SynchronizeForm.ui</name>
    <message>
        <source>Synchronize in progress</source>
        <translation>Συγχρονισμός σε εξέλιξη</translation>
    </message>
    <message>
        <source>All files</source>
        <translation>Όλα τα αρχεία</translation>
    </message>
    <message>
        <source>Current file</source>
        <translation>Τρέχον αρχείο</translation>
    </message>
    <message>
        <source>Keep the box plugged in until this finishes</source>
        <translation>Αφήστε το κουτί συνδεδεμένο μέχρι να τελειώσει</translation>
    </message>
</context>
<context>
    <name>TimeLeftEstimator</name>
    <message>
        <source>less than a minute</source>
        <translation>λιγότερο από ένα λεπτό</translation>
    </message>
    <message>
        <source>about %1 min</source>
        <translation>περίπου %1 λεπ.</translation>
    </message>
    <message>
        <source>about %1 h</source>
        <translation>περίπου %1 ώρ.</translation>
    </message>
    <message>
        <source>about %1 h %2 min</source>
        <translation>περίπου %1 ώρ. %2 λεπ.</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Fablemoor</source>
        <translation>Fablemoor</translation>
    </message>
    <message>
        <source>Synchronization complete</source>
        <translation>Ο συγχρονισμός ολοκληρώθηκε</translation>
    </message>
    <message>
        <source>All files has been downloaded to the device. Disconnect the box from the computer and Enjoy your listening!</source>
        <translation>Όλα τα αρχεία αντιγράφηκαν στη συσκευή. Αποσυνδέστε το κουτί και καλή ακρόαση!</translation>
    </message>
    <message>
        <source>No more operations required</source>
        <translation>Δεν απαιτείται καμία άλλη ενέργεια</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Σφάλμα</translation>
    </message>
    <message>
        <source>Synchronization interrupted</source>
        <translation>Ο συγχρονισμός διακόπηκε</translation>
    </message>
    <message>
        <source>An error has occurred</source>
        <translation>Παρουσιάστηκε σφάλμα</translation>
    </message>
    <message>
        <source>Please verify custom code</source>
        <translation>Ελέγξτε τον κωδικό σας</translation>
    </message>
    <message>
        <source>Downloading files...</source>
        <translation>Λήψη αρχείων...</translation>
    </message>
    <message>
        <source>Verifying local files</source>
        <translation>Έλεγχος αρχείων της συσκευής</translation>
    </message>
    <message>
        <source>The story service could not be reached. Please try again later.</source>
        <translation>Δεν ήταν δυνατή η σύνδεση με την υπηρεσία ιστοριών. Δοκιμάστε ξανά αργότερα.</translation>
    </message>
    <message>
        <source>Not enough space on the box</source>
        <translation>Ο χώρος στο κουτί δεν αρκεί</translation>
    </message>
    <message>
        <source>The selected stories do not fit in the free space of the box. Remove some files from the box or select fewer characters, then try again.</source>
        <translation>Οι ιστορίες που επιλέξατε δεν χωρούν στον ελεύθερο χώρο του κουτιού. Αφαιρέστε αρχεία από το κουτί ή επιλέξτε λιγότερους χαρακτήρες και δοκιμάστε ξανά.</translation>
    </message>
    <message numerus="yes">
        <source>%n file(s) could not be copied to the box. Please try again.</source>
        <translation>
            <numerusform>%n αρχείο δεν αντιγράφηκε στο κουτί. Δοκιμάστε ξανά.</numerusform>
            <numerusform>%n αρχεία δεν αντιγράφηκαν στο κουτί. Δοκιμάστε ξανά.</numerusform>
        </translation>
    </message>
    <message>
        <source>The story service sent more data than expected. Please try again later.</source>
        <translation>Η υπηρεσία ιστοριών έστειλε περισσότερα δεδομένα από τα αναμενόμενα. Δοκιμάστε ξανά αργότερα.</translation>
    </message>
    <message>
        <source>The box was removed or replaced during the synchronization. Connect it and try again.</source>
        <translation>Το κουτί αφαιρέθηκε ή αντικαταστάθηκε κατά τον συγχρονισμό. Συνδέστε το και δοκιμάστε ξανά.</translation>
    </message>
    <message>
        <source>The program could not check which stories the other characters need, so nothing was removed. Please try again.</source>
        <translation>Το πρόγραμμα δεν μπόρεσε να ελέγξει ποιες ιστορίες χρειάζονται οι άλλοι χαρακτήρες, γι’ αυτό δεν αφαιρέθηκε τίποτα. Δοκιμάστε ξανά.</translation>
    </message>
    <message numerus="yes">
        <source>The box is read-only: %n file(s) could not be removed. Nothing was changed.</source>
        <translation>
            <numerusform>Το κουτί είναι μόνο για ανάγνωση: %n αρχείο δεν αφαιρέθηκε. Δεν άλλαξε τίποτα.</numerusform>
            <numerusform>Το κουτί είναι μόνο για ανάγνωση: %n αρχεία δεν αφαιρέθηκαν. Δεν άλλαξε τίποτα.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n file(s) could not be removed from the box.</source>
        <translation>
            <numerusform>%n αρχείο δεν αφαιρέθηκε από το κουτί.</numerusform>
            <numerusform>%n αρχεία δεν αφαιρέθηκαν από το κουτί.</numerusform>
        </translation>
    </message>
    <message>
        <source>The box is in use</source>
        <translation>Το κουτί χρησιμοποιείται</translation>
    </message>
    <message>
        <source>The box is in use by another window. Wait until it has finished, then try again.</source>
        <translation>Το κουτί χρησιμοποιείται από άλλο παράθυρο. Περιμένετε να τελειώσει και δοκιμάστε ξανά.</translation>
    </message>
</context>
</TS>
